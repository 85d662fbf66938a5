# Writes OUTPUT with the 40-hex-digit commit of SOURCE_DIR (zeros outside git).
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse HEAD
  OUTPUT_VARIABLE id
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE rc
  ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT id MATCHES "^[0-9a-f]+$")
  set(id "0000000000000000000000000000000000000000")
endif()
string(LENGTH "${id}" len)
if(NOT len EQUAL 40)
  set(id "0000000000000000000000000000000000000000")
endif()
set(text "#pragma once\n#define KAVREL_BUILD_ID \"${id}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
