# The program under test as the tests of the real program take it when they
# run (see harness/program.h): PROGRAM, RUNNER (a list) and ADDR2LINE from the
# environment's QUIZ_PROGRAM, QUIZ_RUNNER and QUIZ_ADDR2LINE, or this build's
# BUILT_PROGRAM and HOST_ADDR2LINE when unset. READELF, OBJDUMP and NM are
# the toolchain's own, beside its addr2line.
set(PROGRAM "$ENV{QUIZ_PROGRAM}")
if(PROGRAM STREQUAL "")
  set(PROGRAM "${BUILT_PROGRAM}")
endif()
separate_arguments(RUNNER UNIX_COMMAND "$ENV{QUIZ_RUNNER}")
set(ADDR2LINE "$ENV{QUIZ_ADDR2LINE}")
if(ADDR2LINE STREQUAL "")
  set(ADDR2LINE "${HOST_ADDR2LINE}")
endif()
foreach(tool readelf objdump nm)
  string(TOUPPER ${tool} variable)
  string(REGEX REPLACE "addr2line$" "${tool}" ${variable} "${ADDR2LINE}")
endforeach()
