# Builds the x86-64 Linux program on an x86-64 Linux machine with Debian's own
# compilers, as the release is built.
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
