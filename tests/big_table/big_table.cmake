# talvane_big_table(<target> <instances>): an application library whose
# program holds <instances> TON timers, ten variables each, all of them
# running, so that every trace changes. For the monitor's tests and
# benchmarks of large tables (8000 instances: an 80 000-variable table).
# The declaration is written at configure time; its program has no
# statement, so its body is native: big.cpp.
function(talvane_big_table target instances)
  set(st ${CMAKE_CURRENT_BINARY_DIR}/${target}.st)
  set(text "(* ${instances} running timers: a large table. Written by big_table.cmake. *)\nPROGRAM BIG\n  VAR\n")
  math(EXPR last "${instances} - 1")
  foreach(i RANGE ${last})
    string(APPEND text "    T${i} : TON;\n")
  endforeach()
  string(APPEND text "  END_VAR\nEND_PROGRAM\n\nCONFIGURATION big\n  RESOURCE RES0\n    TASK CYCLIC (INTERVAL := T#20ms);\n"
                     "    PROGRAM INSTANCE0 WITH CYCLIC : BIG;\n  END_RESOURCE\nEND_CONFIGURATION\n")
  if(EXISTS ${st})
    file(READ ${st} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${st} "${text}")
  endif()
  talvane_add_application(${target} SOURCES ${st} NATIVE ${PROJECT_SOURCE_DIR}/tests/big_table/big.cpp HEADER big.h)
  target_compile_definitions(${target}_app PRIVATE TALVANE_BIG_INSTANCES=${instances})
endfunction()
