# Fails when the program PROGRAM needs a shared library whose name matches
# FORBIDDEN (a regular expression): run by CTest with cmake -P.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE needed RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
string(REGEX MATCHALL "[^\n]*(${FORBIDDEN})[^\n]*" found "${needed}")
if(found)
  message(FATAL_ERROR "${PROGRAM} needs libraries it never uses:\n${found}")
endif()
