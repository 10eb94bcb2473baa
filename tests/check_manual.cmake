# Renders the manual page MANUAL with groff's warnings on (and mandoc's lint
# when it is installed) and fails on any complaint; then fails unless the exit
# statuses the page lists are those of README's table, in the same order.
execute_process(COMMAND ${GROFF} -man -ww -z ${MANUAL} ERROR_VARIABLE complaints
                RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
  message(FATAL_ERROR "groff warns about ${MANUAL}:\n${complaints}")
endif()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -Tlint ${MANUAL} OUTPUT_VARIABLE complaints
                  ERROR_VARIABLE complaints RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT complaints STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint complains about ${MANUAL}:\n${complaints}")
  endif()
endif()

# The page: each ".TP" then ".B <status>" of its EXIT STATUS section.
file(READ ${MANUAL} page)
string(REGEX MATCH "\n\\.SH \"EXIT STATUS\"\n(.*)" section "${page}")
string(REGEX REPLACE "\n\\.SH .*" "" section "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\.TP\n\\.B [^\n]+" items "${section}")
set(page_statuses "")
foreach(item IN LISTS items)
  string(REGEX REPLACE "\\.TP\n\\.B " "" status "${item}")
  list(APPEND page_statuses "${status}")
endforeach()

# README: the first cell of each row of the table under "## Exit status".
file(READ ${README} readme)
string(REGEX MATCH "\n## Exit status\n(.*)" section "${readme}")
string(REGEX REPLACE "\n## .*" "" section "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\n\\| [^|]+ \\|" rows "${section}")
set(readme_statuses "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n\\| (.+) \\|$" "\\1" status "${row}")
  if(NOT status MATCHES "^(status|---)$")
    list(APPEND readme_statuses "${status}")
  endif()
endforeach()

if(NOT page_statuses STREQUAL readme_statuses OR page_statuses STREQUAL "")
  message(FATAL_ERROR
    "exit statuses differ: the manual page lists '${page_statuses}', README '${readme_statuses}'")
endif()
message(STATUS "exit statuses: ${page_statuses}")
