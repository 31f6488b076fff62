# Fails when the program PROGRAM has no sorted table of its unwind entries
# (the program header GNU_EH_FRAME): a program linked statically then sorts
# them all at its first stop. Run by CTest with cmake -P.
execute_process(COMMAND readelf -lW "${PROGRAM}" OUTPUT_VARIABLE headers RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "readelf -l ${PROGRAM} failed")
endif()
if(NOT headers MATCHES "GNU_EH_FRAME")
  message(FATAL_ERROR "${PROGRAM} has no sorted table of its unwind entries (GNU_EH_FRAME)")
endif()
