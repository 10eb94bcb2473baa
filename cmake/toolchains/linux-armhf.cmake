# Cross-builds the 32-bit ARM Linux program (Raspberry Pi OS 32-bit, Debian's
# armhf: ARMv7 with hardware floating point, Thumb-2 code).
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
