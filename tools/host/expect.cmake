# Runs a command and checks what it did:
#   cmake -DEXIT=<code> [-DSTDOUT_FILE=<file>] [-DSTDERR=<regex>] -P expect.cmake -- command...
# EXIT is the exit code; STDOUT_FILE holds the exact standard output (line
# ends compared as LF); STDERR is a regular expression that standard error
# must contain, matched without leading and trailing white space so that ^
# and $ can anchor a single line.
set(command)
set(collect OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 1 ${last})
  if(collect)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(collect ON)
  endif()
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "\r\n" "\n" out "${out}")
set(report "command: ${command}\nexit code: ${code}\nstdout:\n${out}\nstderr:\n${err}")
if(NOT code STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit code ${code}, expected ${EXIT}\n${report}")
endif()
if(DEFINED STDOUT_FILE)
  file(READ "${STDOUT_FILE}" expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "standard output differs from ${STDOUT_FILE}\n${report}")
  endif()
endif()
string(STRIP "${err}" stripped)
if(DEFINED STDERR AND NOT stripped MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match: ${STDERR}\n${report}")
endif()
