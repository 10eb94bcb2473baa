# Fails unless every library file that the link put into the program (an
# archive that gave it members, or an object file loaded whole), as the
# linker's MAP of it lists them, has its entry in the third-party NOTICES
# template: the program's own files, from the build tree, are none of them.
file(STRINGS ${MAP} lines)
set(linked "")
foreach(line IN LISTS lines)
  set(path "")
  if(line MATCHES "^(/[^ (]+\\.a)\\(")
    set(path "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^LOAD (/[^ ]+\\.o)$")
    set(path "${CMAKE_MATCH_1}")
  endif()
  if(path AND NOT path MATCHES "^${BUILD}/" AND NOT path MATCHES "/CMakeFiles/")
    get_filename_component(name "${path}" NAME)
    list(APPEND linked "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES linked)
if(NOT linked)
  message(FATAL_ERROR "${MAP} names no library that was linked in")
endif()
# A template whose lists of files come from the map is read as tools/notices
# fills it in, which lists each file under the package that installed it: a
# file of any other package is then under none.
file(READ ${NOTICES} notices)
if(notices MATCHES "@[A-Z]+_FILES@")
  get_filename_component(source ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
  execute_process(COMMAND ${source}/tools/notices ${NOTICES} ${MAP} platform architecture
    WORKING_DIRECTORY ${source} OUTPUT_VARIABLE notices RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tools/notices could not fill in ${NOTICES} from ${MAP}")
  endif()
endif()
foreach(name IN LISTS linked)
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" pattern "${name}")
  if(NOT notices MATCHES "[ ,]${pattern}[,\n]")
    message(FATAL_ERROR "${name} is linked into the program but has no entry in ${NOTICES}")
  endif()
endforeach()
message(STATUS "linked in, each with its notice: ${linked}")
