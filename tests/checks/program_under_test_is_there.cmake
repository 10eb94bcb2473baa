# Runs before every test of the real program, which need it: fails at once,
# saying what to build or run first, when the program under test is missing
# or a tool that starts or reads it is. QUIZ_PROGRAM_MADE_BY, set by
# tools/test-program or the tool that made the program, names what makes it.
include(${CMAKE_CURRENT_LIST_DIR}/program_under_test.cmake)

set(made_by "$ENV{QUIZ_PROGRAM_MADE_BY}")
if(made_by STREQUAL "")
  set(made_by "this build (cmake --build on its tree)")
endif()
if(NOT EXISTS "${PROGRAM}" OR IS_DIRECTORY "${PROGRAM}")
  message(FATAL_ERROR "the program under test, ${PROGRAM}, is missing: make it first with ${made_by}")
endif()
# A Windows program's streams are also made by the Windows test launcher.
if(PROGRAM MATCHES "\\.exe$")
  set(launcher "$ENV{QUIZ_WINDOWS_LAUNCHER}")
  if(NOT EXISTS "${launcher}" OR IS_DIRECTORY "${launcher}")
    message(FATAL_ERROR "the Windows test launcher (QUIZ_WINDOWS_LAUNCHER: \"${launcher}\") is missing: make it with tools/build windows-x64")
  endif()
endif()
set(tools ${ADDR2LINE} ${READELF} ${OBJDUMP} ${NM})
if(RUNNER)
  list(GET RUNNER 0 runner)
  list(PREPEND tools ${runner})
endif()
foreach(tool IN LISTS tools)
  find_program(found NAMES ${tool} NO_CACHE)
  if(NOT found)
    message(FATAL_ERROR "${tool}, which the tests of ${PROGRAM} need, is missing: tools/install-deps names the Debian packages")
  endif()
  unset(found)
endforeach()
string(JOIN " " command ${RUNNER} ${PROGRAM})
message(STATUS "testing ${command}, read with ${ADDR2LINE}")
