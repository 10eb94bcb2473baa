# Cross-builds the 64-bit ARM Linux program (Raspberry Pi OS 64-bit and other
# ARM boards); built programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUIZ_CROSS_TRIPLET aarch64-linux-gnu)
set(QUIZ_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
