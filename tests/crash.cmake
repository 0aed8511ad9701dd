# The crash durability test kills a writer program at random moments: the writer is built
# from tests/crashwriter.cpp (not a test itself) and the test is told where it is.
add_executable(brelo-crashwriter ${CMAKE_CURRENT_SOURCE_DIR}/crashwriter.cpp)
target_link_libraries(brelo-crashwriter PRIVATE brelo_testcore)
if(TARGET tst_crash)
  target_compile_definitions(tst_crash PRIVATE BRELO_CRASH_WRITER="$<TARGET_FILE:brelo-crashwriter>")
  add_dependencies(tst_crash brelo-crashwriter)
endif()
