# Runs the GoogleTest program TESTS with the filter FILTER, started through
# WRAPPER (a command's words joined by commas, or none); fails unless its
# tests pass and the filter selected at least one (GoogleTest passes a filter
# that selects none).
string(REPLACE "," ";" wrapper "${WRAPPER}")
execute_process(COMMAND ${wrapper} ${TESTS} --gtest_filter=${FILTER} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TESTS} --gtest_filter=${FILTER} failed (${status})")
endif()
if(NOT output MATCHES "\\[==========\\] ([0-9]+) tests? from [0-9]+ test suites? ran" OR
   CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "the filter ${FILTER} selects no test of ${TESTS}")
endif()
