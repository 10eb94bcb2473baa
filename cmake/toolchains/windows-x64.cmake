# Cross-builds the 64-bit Windows console program with MinGW-w64 on Linux;
# built programs run through wine, in the project's own prefix (tools/wine).
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model gives the C++ runtime std::mutex, which GoogleTest
# uses; the program uses nothing of the C++ runtime, so none of winpthreads
# is linked into it either.
set(CMAKE_C_COMPILER ${QUIZ_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIZ_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIZ_TRIPLET}-windres)
set(CMAKE_ADDR2LINE ${QUIZ_TRIPLET}-addr2line)

set(CMAKE_FIND_ROOT_PATH /usr/${QUIZ_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime is linked in, so a program needs only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${QUIZ_RUNNER}")
