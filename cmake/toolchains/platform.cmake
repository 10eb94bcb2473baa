# The platform preset's toolchain file: the toolchain file of the platform
# that QUIZ_PLATFORM names, a row of cmake/platforms. Without a platform, or
# with a name that is no row, it stops and names the rows there are.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../platforms quiz_platform_names REGEX "^[^# ]")
list(TRANSFORM quiz_platform_names REPLACE " .*" "")
if(NOT "$ENV{QUIZ_PLATFORM}" IN_LIST quiz_platform_names)
  list(JOIN quiz_platform_names " " quiz_platform_names)
  message(FATAL_ERROR "QUIZ_PLATFORM must name a row of cmake/platforms: ${quiz_platform_names}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/$ENV{QUIZ_PLATFORM}.cmake)
