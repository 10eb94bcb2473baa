# Builds the quiz as a WebAssembly module for WASI (preview 1) with clang and
# Debian's wasi-libc and libc++ for wasm32; its programs run under Node.js's
# WASI (tools/wasi), and in a browser on the page in web/.
include(${CMAKE_CURRENT_LIST_DIR}/platform-row.cmake)
list(APPEND CMAKE_MODULE_PATH ${quiz_source_root}/cmake)
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${QUIZ_TRIPLET})
set(CMAKE_CXX_COMPILER_TARGET ${QUIZ_TRIPLET})
# Debian installs wasi-libc and libc++ for wasm32 under /usr, where clang
# looks for them by the target's name.
set(CMAKE_SYSROOT /usr)
set(CMAKE_ADDR2LINE llvm-symbolizer-14)
set(CMAKE_OBJCOPY llvm-objcopy-14)
set(CMAKE_AR llvm-ar-14)
set(CMAKE_RANLIB llvm-ranlib-14)
set(CMAKE_LINKER wasm-ld-14)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

set(CMAKE_CROSSCOMPILING_EMULATOR "${QUIZ_RUNNER}")

# Told to optimise a link, clang runs binaryen's wasm-opt over the module
# whenever one is installed, which would make the module depend on the
# machine and lose its debug information's code addresses; the link is told
# not to, and leaves the module as wasm-ld makes it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -O0)
