# Runs tools/build of the tree SOURCE as a newcomer may: without a platform,
# and with a name that is no row of cmake/platforms. Fails unless each stops
# with status 2 and one line that names every row, and writes nothing under
# build/.
file(STRINGS ${SOURCE}/cmake/platforms rows REGEX "^[^# ]")
list(TRANSFORM rows REPLACE " .*" "")
set(wrong linux-arm64)
# What CMake would write: its cache and files in build/ for no name, and the
# wrong name's folder.
set(written ${SOURCE}/build/CMakeCache.txt ${SOURCE}/build/CMakeFiles ${SOURCE}/build/${wrong})
foreach(path IN LISTS written)
  if(EXISTS ${path})
    message(FATAL_ERROR "${path} is there already")
  endif()
endforeach()
foreach(arguments "" ${wrong})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=QUIZ_PLATFORM ${SOURCE}/tools/build
                          ${arguments}
                  OUTPUT_VARIABLE output ERROR_VARIABLE error RESULT_VARIABLE status)
  foreach(path IN LISTS written)
    if(EXISTS ${path})
      file(REMOVE_RECURSE ${path})
      message(FATAL_ERROR "tools/build ${arguments} wrote ${path}")
    endif()
  endforeach()
  string(REGEX MATCHALL "\n" newlines "${error}")
  list(LENGTH newlines lines)
  if(NOT status EQUAL 2 OR NOT output STREQUAL "" OR NOT lines EQUAL 1)
    message(FATAL_ERROR "tools/build ${arguments} gave ${status} and not one line:\n${output}${error}")
  endif()
  foreach(row IN LISTS rows)
    if(NOT error MATCHES " ${row}( |\n)")
      message(FATAL_ERROR "tools/build ${arguments} does not name ${row}: ${error}")
    endif()
  endforeach()
endforeach()
