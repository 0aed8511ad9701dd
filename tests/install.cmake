# The install test installs this build tree into a temporary prefix with cmake itself, then
# runs the installed launcher: it needs the programs built and the install layout's folders.
if(TARGET tst_install)
  target_compile_definitions(tst_install PRIVATE
    BRELO_CMAKE_COMMAND="${CMAKE_COMMAND}"
    BRELO_INSTALL_BINDIR="${CMAKE_INSTALL_BINDIR}"
    BRELO_INSTALL_DATADIR="${CMAKE_INSTALL_DATADIR}"
    BRELO_INSTALL_MANDIR="${CMAKE_INSTALL_MANDIR}")
  add_dependencies(tst_install brelo-money brelo-money-init brelo-docs)
endif()
