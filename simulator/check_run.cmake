# Runs the command given after "--" and checks its exit status and output:
#   EXPECT_EXIT        the exit status
#   EXPECT_STDOUT      standard output exactly (line ends as "\n"), if given
#   EXPECT_STDOUT_HAS  a text standard output must contain, if given
#   EXPECT_STDERR_HAS  a text standard error must contain, if given; standard
#                      output must then be empty, unless STDOUT_TOO is set
#   UNCHANGED          files (separated by "|") whose bytes the run must not change
# Standard error is not checked otherwise: wine may write notes of its own there.
set(command)
set(take OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(take)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(take ON)
  endif()
endforeach()

string(REPLACE "|" ";" unchanged "${UNCHANGED}")
set(hashes)
foreach(file ${unchanged})
  file(SHA256 "${file}" hash)
  list(APPEND hashes "${hash}")
endforeach()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
string(REPLACE "\r\n" "\n" err "${err}")
string(REPLACE "\\n" "\n" EXPECT_STDOUT "${EXPECT_STDOUT}")

set(problems)
if(NOT "${status}" STREQUAL "${EXPECT_EXIT}")
  list(APPEND problems "exit status ${status}, expected ${EXPECT_EXIT}")
endif()
if(NOT "${EXPECT_STDOUT}" STREQUAL "" AND NOT "${out}" STREQUAL "${EXPECT_STDOUT}")
  list(APPEND problems "standard output is not exactly the expected text")
endif()
if(NOT "${EXPECT_STDOUT_HAS}" STREQUAL "")
  string(FIND "${out}" "${EXPECT_STDOUT_HAS}" at)
  if(at EQUAL -1)
    list(APPEND problems "standard output lacks '${EXPECT_STDOUT_HAS}'")
  endif()
endif()
if(NOT "${EXPECT_STDERR_HAS}" STREQUAL "")
  string(FIND "${err}" "${EXPECT_STDERR_HAS}" at)
  if(at EQUAL -1)
    list(APPEND problems "standard error lacks '${EXPECT_STDERR_HAS}'")
  endif()
  if(NOT "${out}" STREQUAL "" AND NOT STDOUT_TOO)
    list(APPEND problems "standard output is not empty")
  endif()
endif()

foreach(file ${unchanged})
  list(POP_FRONT hashes before)
  file(SHA256 "${file}" hash)
  if(NOT hash STREQUAL before)
    list(APPEND problems "the run changed ${file}")
  endif()
endforeach()

if(problems)
  string(REPLACE ";" "\n  " problems "${problems}")
  string(REPLACE ";" " " shown "${command}")
  message(FATAL_ERROR "${shown}\n  ${problems}\n--- standard output:\n${out}--- standard error:\n${err}")
endif()
