# Runs each benchmark program once at its smallest size, so that the benchmarks keep
# building and running; no time is checked here (bench/run.sh measures).
# The bench targets are made after this folder, so the registration waits for the end of
# the top-level configure step. Each run gets its own workload folder: two programs opening
# the same table file at once would find it locked.
if(BRELO_BENCH)
  function(brelo_register_bench_smoke)
    file(GLOB bench_programs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/bench_*.cpp)
    foreach(source ${bench_programs})
      get_filename_component(name ${source} NAME_WE)
      if(TARGET ${name})
        add_test(NAME ${name}_smoke COMMAND ${name} --smoke)
        set_tests_properties(${name}_smoke PROPERTIES
          ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype;BRELO_BENCH_DATA=${CMAKE_BINARY_DIR}/bench-smoke/${name}"
          LABELS bench
          TIMEOUT 600)
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brelo_register_bench_smoke)
endif()
