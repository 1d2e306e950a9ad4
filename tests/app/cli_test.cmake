# Runs one command and checks its exit status and output; ctest only sees pass or fail.
#
#   cmake -DEXPECT_STATUS=2 -DSTDERR_MATCH=Usage [-DSTDOUT_MATCH=re] [-DSTDOUT_EMPTY=ON]
#         [-DFRESH_DIR=dir] [-DEXPECT_FILE=path] -P cli_test.cmake -- program args...
#
# FRESH_DIR is emptied before the run, so a test starts from no player data.

set(command)
set(collect OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(collect)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(collect ON)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "cli_test: no command after --")
endif()
if(NOT DEFINED EXPECT_STATUS)
  set(EXPECT_STATUS 0)
endif()

if(FRESH_DIR)
  file(REMOVE_RECURSE "${FRESH_DIR}")
  file(MAKE_DIRECTORY "${FRESH_DIR}")
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)

set(problems)
if(NOT status STREQUAL "${EXPECT_STATUS}")
  list(APPEND problems "exit status ${status}, expected ${EXPECT_STATUS}")
endif()
if(DEFINED STDOUT_MATCH AND NOT out MATCHES "${STDOUT_MATCH}")
  list(APPEND problems "stdout does not match \"${STDOUT_MATCH}\"")
endif()
if(DEFINED STDERR_MATCH AND NOT err MATCHES "${STDERR_MATCH}")
  list(APPEND problems "stderr does not match \"${STDERR_MATCH}\"")
endif()
if(STDOUT_EMPTY AND NOT out STREQUAL "")
  list(APPEND problems "stdout is not empty")
endif()
if(EXPECT_FILE AND NOT EXISTS "${EXPECT_FILE}")
  list(APPEND problems "${EXPECT_FILE} was not created")
endif()

if(problems)
  list(JOIN problems "\n  " text)
  list(JOIN command " " shown)
  message(FATAL_ERROR "cli_test: ${shown}\n  ${text}\n--- stdout\n${out}--- stderr\n${err}")
endif()
