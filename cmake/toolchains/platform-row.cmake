# Included first by each toolchain file: reads its row of cmake/platforms,
# the file being named after its platform: QUIZ_PLATFORM, QUIZ_TRIPLET and
# QUIZ_RUNNER, the runner as a list, its program's full path first, empty
# where there is none (a release builds without it). Its kind the toolchain
# file states as CMake's system.
get_filename_component(QUIZ_PLATFORM ${CMAKE_PARENT_LIST_FILE} NAME_WE)
get_filename_component(quiz_source_root ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
file(STRINGS ${quiz_source_root}/cmake/platforms quiz_platform_rows REGEX "^${QUIZ_PLATFORM} ")
if(NOT quiz_platform_rows MATCHES "^[^ ]+ +[^ ]+ +([^ ]+) +([^ ]+) ")
  message(FATAL_ERROR "cmake/platforms has no row for ${QUIZ_PLATFORM}")
endif()
set(QUIZ_TRIPLET ${CMAKE_MATCH_1})
set(quiz_runner ${CMAKE_MATCH_2})
string(REPLACE "," ";" quiz_runner "${quiz_runner}")
list(POP_FRONT quiz_runner quiz_runner_program)
set(QUIZ_RUNNER "")
if(quiz_runner_program MATCHES "/")
  set(QUIZ_RUNNER ${quiz_source_root}/${quiz_runner_program} ${quiz_runner})
elseif(NOT quiz_runner_program STREQUAL "-")
  find_program(quiz_runner_found ${quiz_runner_program} NO_CACHE)
  if(quiz_runner_found)
    set(QUIZ_RUNNER ${quiz_runner_found} ${quiz_runner})
  endif()
endif()
