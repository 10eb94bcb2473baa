# A Linux program cross-built with Debian's cross toolchain for the triplet
# that the including toolchain file names (QUIZ_CROSS_TRIPLET, with
# CMAKE_SYSTEM_PROCESSOR and QUIZ_CROSS_QEMU, the qemu-user that runs its
# programs).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUIZ_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUIZ_CROSS_TRIPLET}-g++)
set(CMAKE_ADDR2LINE ${QUIZ_CROSS_TRIPLET}-addr2line)

set(sysroot /usr/${QUIZ_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A static program keeps the C library it was linked with. The cross
# toolchain's own copy (in the sysroot) is the one Debian released and gets
# no security updates; the architecture's own, installed beside the
# machine's by multiarch (libc6-dev:ARCH), gets them with the rest of the
# system. It is linked where it is installed; the sysroot's only where
# Debian has none for the architecture.
set(QUIZ_MULTIARCH_C_LIBRARY /usr/lib/${QUIZ_CROSS_TRIPLET})
if(EXISTS ${QUIZ_MULTIARCH_C_LIBRARY}/libc.a)
  set(QUIZ_C_LIBRARY ${QUIZ_MULTIARCH_C_LIBRARY})
else()
  set(QUIZ_C_LIBRARY ${sysroot}/lib)
endif()

# Tests run under qemu-user, which finds the test programs' shared libraries
# in the cross sysroot; a release builds without it.
find_program(QUIZ_CROSS_EMULATOR ${QUIZ_CROSS_QEMU})
if(QUIZ_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUIZ_CROSS_EMULATOR};-L;${sysroot}")
endif()
