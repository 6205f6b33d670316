# cmake -DIN=FILE -DOUT=FILE.gz -P gzip.cmake: gzip -9n, through a temporary file so that an
# interrupted run leaves no truncated output that looks up to date.
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE failed)
if(failed)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
