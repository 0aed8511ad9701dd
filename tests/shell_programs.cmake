# The shell's tests run the program file itself (its version record) or start-up in a child
# process: build the program before them.
foreach(test tst_version tst_startup tst_shell)
  if(TARGET ${test})
    add_dependencies(${test} brelo-money)
  endif()
endforeach()
