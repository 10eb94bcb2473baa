# Fails unless every shell script of the tree SOURCE (a file whose first line
# starts a shell) passes SHELLCHECK, at every level of its findings.
file(GLOB_RECURSE candidates LIST_DIRECTORIES false RELATIVE ${SOURCE}
  ${SOURCE}/tools/* ${SOURCE}/.ci/* ${SOURCE}/debian/*)
set(scripts "")
foreach(candidate IN LISTS candidates)
  file(STRINGS ${SOURCE}/${candidate} first_line LIMIT_COUNT 1)
  if(first_line MATCHES "^#!.*[/ ](ba)?sh$")
    list(APPEND scripts ${candidate})
  endif()
endforeach()
if(NOT scripts)
  message(FATAL_ERROR "no shell script found under ${SOURCE}")
endif()
list(LENGTH scripts count)
message("shellcheck over ${count} scripts: ${scripts}")
execute_process(COMMAND ${SHELLCHECK} -x ${scripts} WORKING_DIRECTORY ${SOURCE}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "shellcheck has findings in the scripts above")
endif()
