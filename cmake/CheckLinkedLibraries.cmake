# Fails when the program PROGRAM needs a shared library whose name matches
# FORBIDDEN (a regular expression), or lacks one matching each of REQUIRED
# (regular expressions separated by spaces): run by CTest with cmake -P.
execute_process(COMMAND ldd "${PROGRAM}" OUTPUT_VARIABLE needed ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  if("${needed}${errors}" MATCHES "not a dynamic executable")
    set(needed "")
  else()
    message(FATAL_ERROR "ldd ${PROGRAM} failed")
  endif()
endif()
if(FORBIDDEN)
  string(REGEX MATCHALL "[^\n]*(${FORBIDDEN})[^\n]*" found "${needed}")
  if(found)
    message(FATAL_ERROR "${PROGRAM} needs libraries it never uses:\n${found}")
  endif()
endif()
separate_arguments(REQUIRED)
foreach(library IN LISTS REQUIRED)
  if(NOT needed MATCHES "${library}")
    message(FATAL_ERROR "${PROGRAM} does not link ${library} as a shared library:\n${needed}")
  endif()
endforeach()
