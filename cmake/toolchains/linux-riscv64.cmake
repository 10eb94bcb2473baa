# Cross-builds the 64-bit RISC-V Linux program (RISC-V boards).
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
