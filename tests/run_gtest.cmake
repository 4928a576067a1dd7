# Runs one GoogleTest program (under the emulator when one is given) and passes
# only when it exits 0 and its output ends with GoogleTest's passing summary,
# so that a program that dies quietly, exits 0 before its tests have run or
# runs none fails. -DPROGRAM=<file> [-DEMULATOR=<command>] [-DARGS=<a;b>]
if(NOT PROGRAM)
  message(FATAL_ERROR "run_gtest.cmake: PROGRAM is not set")
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
# GoogleTest's summary is on standard output; what wine itself prints at the
# end of a process goes to standard error, shown but not matched.
message("${out}${err}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with ${status}")
endif()
# The summary may be followed by the count and the names of skipped tests,
# and by nothing else.
if(NOT out MATCHES "\\[  PASSED  \\] [1-9][0-9]* tests?\\.([\r\n]+\\[  SKIPPED \\][^\r\n]*)*[\r\n]*$")
  message(FATAL_ERROR "${PROGRAM} exited 0 without GoogleTest's passing summary as its last line")
endif()
