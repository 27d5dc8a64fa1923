# talvane-stc as a build calls it: run with -DSTC=<talvane-stc> -DLIBRARY=<blocks.st> -DOUT=<scratch folder>.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(expect_run code)
  execute_process(COMMAND ${STC} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL code)
    message(FATAL_ERROR "talvane-stc ${ARGN}: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

# Bad usage: 2.
expect_run(2)
expect_run(2 --out-dir ${OUT})
expect_run(2 --bogus --out-dir ${OUT} x.st)
expect_run(2 --name "a/b" --out-dir ${OUT} x.st)
expect_run(0 --help)

# Diagnostics: 1, and nothing written.
file(WRITE ${OUT}/bad.st "PROGRAM P VAR X : INTT; END_VAR END_PROGRAM\n")
expect_run(1 --library ${LIBRARY} --out-dir ${OUT}/bad ${OUT}/bad.st)
if(NOT last_error MATCHES "bad.st:1:19: error: unknown type 'INTT'; did you mean 'INT'\\?")
  message(FATAL_ERROR "unexpected diagnostics:\n${last_error}")
endif()
if(EXISTS ${OUT}/bad)
  message(FATAL_ERROR "talvane-stc wrote files despite errors")
endif()
expect_run(1 --out-dir ${OUT}/missing ${OUT}/no_such_file.st)

# One PROGRAM, no CONFIGURATION: the default one, said in one line.
file(WRITE ${OUT}/crossing.st "PROGRAM Crossing VAR GREEN : BOOL; END_VAR ; END_PROGRAM\n")
expect_run(0 --library ${LIBRARY} --out-dir ${OUT}/crossing ${OUT}/crossing.st)
if(NOT last_error STREQUAL "talvane-stc: no CONFIGURATION: PROGRAM Crossing runs as RES0.INSTANCE0 with one 20 ms task\n")
  message(FATAL_ERROR "unexpected message: ${last_error}")
endif()
foreach(f Crossing.h Crossing_tables.cpp Crossing_bodies.cpp Crossing.variables.csv Crossing.sources)
  if(NOT EXISTS ${OUT}/crossing/${f})
    message(FATAL_ERROR "missing ${f}")
  endif()
endforeach()

# --split: one file per POU with a body, listed in NAME.sources; --header names the header.
file(WRITE ${OUT}/two.st "FUNCTION_BLOCK Blink VAR_OUTPUT Q : BOOL; END_VAR Q := NOT Q; END_FUNCTION_BLOCK\n"
     "PROGRAM Main VAR B : Blink; END_VAR B(); END_PROGRAM\n")
expect_run(0 --library ${LIBRARY} --split --name two --header inc/two_app.h --out-dir ${OUT}/two ${OUT}/two.st)
file(READ ${OUT}/two/two.sources sources)
if(NOT sources STREQUAL "two_tables.cpp\ntwo_pou_Blink.cpp\ntwo_pou_Main.cpp\n")
  message(FATAL_ERROR "unexpected two.sources:\n${sources}")
endif()
file(READ ${OUT}/two/two_pou_Blink.cpp blink)
if(NOT blink MATCHES "#include \"inc/two_app.h\"" OR NOT blink MATCHES "Blink_body__")
  message(FATAL_ERROR "unexpected two_pou_Blink.cpp:\n${blink}")
endif()
if(NOT EXISTS ${OUT}/two/inc/two_app.h)
  message(FATAL_ERROR "missing inc/two_app.h")
endif()
