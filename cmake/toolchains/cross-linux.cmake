# A Linux program cross-built with Debian's cross toolchain for the triplet of
# the including toolchain file's platform, which has read its row of
# cmake/platforms and set CMAKE_SYSTEM_PROCESSOR; its programs run under that
# row's qemu-user.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUIZ_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUIZ_TRIPLET}-g++)
set(CMAKE_ADDR2LINE ${QUIZ_TRIPLET}-addr2line)

set(sysroot /usr/${QUIZ_TRIPLET})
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
set(QUIZ_MULTIARCH_C_LIBRARY /usr/lib/${QUIZ_TRIPLET})
if(EXISTS ${QUIZ_MULTIARCH_C_LIBRARY}/libc.a)
  set(QUIZ_C_LIBRARY ${QUIZ_MULTIARCH_C_LIBRARY})
else()
  set(QUIZ_C_LIBRARY ${sysroot}/lib)
endif()

# Tests run under qemu-user, which finds the test programs' shared libraries
# in the cross sysroot.
if(QUIZ_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${QUIZ_RUNNER};-L;${sysroot}")
endif()
