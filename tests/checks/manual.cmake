# Renders the manual page MANUAL with groff's warnings on (and mandoc's lint
# when it is installed) and fails on any complaint; then fails unless the exit
# statuses the page lists are those of the shipped READMEs' table (READMES:
# each platform's), in the same order; last, that none of them gives away the
# answers, speaks of the test tools or holds or promises a build or test
# command.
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

# The part of `text` after the line `heading`, up to the next line that
# matches `next`.
function(section_of text heading next out)
  string(REGEX MATCH "\n${heading}\n(.*)" whole "${text}")
  string(REGEX REPLACE "\n${next}.*" "" part "${CMAKE_MATCH_1}")
  set(${out} "${part}" PARENT_SCOPE)
endfunction()

# What `capture` (a regular expression with one group) takes from each match of
# it in `text`, skipping `ignored`.
function(captures_of text capture ignored out)
  string(REGEX MATCHALL "${capture}" matches "${text}")
  set(values "")
  foreach(match IN LISTS matches)
    string(REGEX REPLACE "${capture}" "\\1" value "${match}")
    if(NOT value MATCHES "${ignored}")
      list(APPEND values "${value}")
    endif()
  endforeach()
  set(${out} "${values}" PARENT_SCOPE)
endfunction()

# The page: each ".TP" then ".B <status>" of its EXIT STATUS section; README:
# the first cell of each row of the table under "## Exit status".
file(READ ${MANUAL} page)
section_of("${page}" "\\.SH \"EXIT STATUS\"" "\\.SH " page_section)
captures_of("${page_section}" "\\.TP\n\\.B ([^\n]+)" "^$" page_statuses)
foreach(readme IN LISTS READMES)
  file(READ ${readme} readme_text)
  section_of("${readme_text}" "## Exit status" "## " readme_section)
  captures_of("${readme_section}" "\n\\| ([^|]+) \\|" "^(status|---)$" readme_statuses)
  if(NOT page_statuses STREQUAL readme_statuses OR page_statuses STREQUAL "")
    message(FATAL_ERROR
      "exit statuses differ: the manual page lists '${page_statuses}', ${readme} '${readme_statuses}'")
  endif()
endforeach()
message(STATUS "exit statuses: ${page_statuses}")

# What users get (this README and the page ship in every release) speaks of
# the quiz, not of the tools that test it, and gives no answers away: no
# example holds the key letters in the quiz's order.
file(READ ${PROJECT_KEYS} key_source)
string(REGEX MATCH "key_letters = {([^}]*)}" key_list "${key_source}")
string(REGEX MATCHALL "\"([ABCD])\"" keys "${CMAKE_MATCH_1}")
string(REPLACE "\"" "" keys "${keys}")
list(LENGTH keys key_count)
if(NOT key_count EQUAL 10)
  message(FATAL_ERROR "found ${key_count} key letters in ${PROJECT_KEYS}, not 10")
endif()
# Between two letters of a key in an example: anything but a letter, or a
# "\n" of printf.
list(JOIN keys "([^A-Za-z]|\\\\n)*" answer_key)
execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MANUAL} OUTPUT_VARIABLE rendered_page)
set(documents ${MANUAL} ${READMES})
foreach(document IN LISTS documents)
  if(document STREQUAL MANUAL)
    set(text "${rendered_page}")
  else()
    file(READ ${document} text)
  endif()
  string(TOLOWER "${text}" lower)
  foreach(tool strace wine sanitiz lintian fuzz)
    if(lower MATCHES "${tool}")
      message(FATAL_ERROR "${document} speaks of ${tool}, a tool of the tests")
    endif()
  endforeach()
  # What builds or tests the quiz is for those who change it.
  foreach(command "cmake " "ctest" "--preset" "tools/" "make " "ninja" "g\\+\\+")
    if(lower MATCHES "${command}")
      message(FATAL_ERROR "${document} holds a build or test command: ${command}")
    endif()
  endforeach()
  # Nor does it promise one: no heading and no sentence on how to build it.
  if(lower MATCHES "how to[^.]*(build|compil)" OR text MATCHES "\n#+ [^\n]*([Bb]uild|[Cc]ompil)")
    message(FATAL_ERROR "${document} promises how to build the quiz: ${CMAKE_MATCH_0}")
  endif()
  if(text MATCHES "${answer_key}")
    message(FATAL_ERROR "${document} gives the answer key: ${CMAKE_MATCH_0}")
  endif()
endforeach()
