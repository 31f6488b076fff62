# Compresses INPUT into OUTPUT as Debian wants it (gzip -9n: best, with no
# name or time stamp, so the same input gives the same bytes). Run with
# cmake -P.
execute_process(COMMAND gzip -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip of ${INPUT} failed")
endif()
