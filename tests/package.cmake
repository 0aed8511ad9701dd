# The package test runs cpack on this build tree: the installed programs and documents must
# be built before it.
if(TARGET tst_package)
  target_compile_definitions(tst_package PRIVATE BRELO_CPACK_COMMAND="${CMAKE_CPACK_COMMAND}")
  add_dependencies(tst_package brelo-money brelo-money-init brelo-docs)
endif()
