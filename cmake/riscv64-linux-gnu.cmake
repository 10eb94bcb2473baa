# Cross-builds the 64-bit RISC-V Linux program (RISC-V boards); built
# programs run under qemu-user.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(QUIZ_CROSS_TRIPLET riscv64-linux-gnu)
set(QUIZ_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
