# Cross-builds the 32-bit ARM Linux program for every 32-bit Raspberry Pi,
# the ARMv6 Pi 1 and Pi Zero among them (Debian's armel: ARMv5TE and later,
# floating point in software); built programs run under qemu-user as an
# ARM1176, the Pi 1's and Zero's processor.
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_SYSTEM_PROCESSOR armv5te)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
