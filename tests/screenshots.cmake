# The screenshot program: not a test, a way to look at the windows under a real X server.
add_executable(brelo-screenshots ${CMAKE_CURRENT_SOURCE_DIR}/screenshots.cpp)
target_link_libraries(brelo-screenshots PRIVATE brelo_testsupport)

# Under a real X server, when there is one to start: the windows show, their panels open and
# the layout checks hold there too. The pictures are left in the build tree to look at.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME screenshots_xcb
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                   env QT_QPA_PLATFORM=xcb $<TARGET_FILE:brelo-screenshots> ${CMAKE_CURRENT_BINARY_DIR}/shots)
  set_tests_properties(screenshots_xcb PROPERTIES
    ENVIRONMENT "XDG_RUNTIME_DIR=/tmp/runtime-brelo-tests"
    LABELS look
    TIMEOUT 300)
endif()
