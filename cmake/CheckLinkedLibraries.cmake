# Fails when the program PROGRAM needs a shared library whose name matches
# FORBIDDEN (a regular expression): run by CTest with cmake -P. A program
# linked statically needs none.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE needed ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  if("${needed}${errors}" MATCHES "not a dynamic executable")
    return()
  endif()
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "[^\n]*(${FORBIDDEN})[^\n]*" found "${needed}")
if(found)
  message(FATAL_ERROR "${PROGRAM} needs libraries it never uses:\n${found}")
endif()
