# Cross-builds the 32-bit ARM Linux program (Raspberry Pi OS 32-bit, Debian's
# armhf: ARMv7 with hardware floating point, Thumb-2 code); built programs
# run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(QUIZ_CROSS_TRIPLET arm-linux-gnueabihf)
set(QUIZ_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
