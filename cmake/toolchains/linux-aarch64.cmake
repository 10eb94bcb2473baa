# Cross-builds the 64-bit ARM Linux program (Raspberry Pi OS 64-bit and other
# ARM boards).
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
