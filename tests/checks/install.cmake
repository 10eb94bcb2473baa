# Installs BUILD into a fresh PREFIX and fails unless the program is in its
# bin directory.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0 OR NOT EXISTS "${PREFIX}/bin/quiz")
  message(FATAL_ERROR "cmake --install did not put quiz into ${PREFIX}/bin")
endif()
