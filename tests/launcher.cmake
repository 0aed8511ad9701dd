# The launcher's test runs the configured launcher with the table tool beside it.
if(TARGET tst_launcher)
  add_dependencies(tst_launcher brelo-money-init)
endif()
