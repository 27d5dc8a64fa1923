# The C host example (examples/c_host) on the bell's names file as an
# application with enumerations writes it: the labels column, every path in
# CSV quotes, and a row whose path holds a comma and whose labels hold the
# column's ';' and '='. The example must find its two variables in it and
# ring the bell.
#   cmake -DRING_BELL=<program> -DNAMES=<bell names file> -DOUT=<file> -P c_host_reads_quoted_names.cmake
file(STRINGS ${NAMES} lines)
list(POP_FRONT lines header)
set(text "${header},labels\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([0-9]+),([^,]+),(.*)$" "\\1,\"\\2\",\\3," line "${line}")
  string(APPEND text "${line}\n")
endforeach()
string(APPEND text "999,\"RES0.INSTANCE0.M[1,2]\",INT,3,2,0,,IDLE=0;RUN=10\n")
file(WRITE ${OUT} "${text}")
execute_process(COMMAND ${RING_BELL} --names ${OUT} 3 RESULT_VARIABLE result OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ring_bell on ${OUT} ended with ${result}:\n${output}")
endif()
