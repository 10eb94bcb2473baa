# Fails unless the packaged program under test is hardened as Debian hardens,
# read from its ELF headers with its toolchain's readelf and objdump: position
# independent, RELRO with immediate binding, the stack protector and
# _FORTIFY_SOURCE in use, the C library its only need, and the program's own
# code built with control-flow protection (endbr64 on x86-64, pointer
# authentication on ARM64; there is none for 32-bit ARM).
include(${CMAKE_CURRENT_LIST_DIR}/output_of.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program_under_test.cmake)

function(expect text pattern what)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${PROGRAM} is not ${what}")
  endif()
endfunction()

# This build's own program is a package's only where the build took its
# hardening from the distribution (QUIZ_HARDENING=OFF, as debian/rules
# builds); the project's own build is checked against a package it names.
if("$ENV{QUIZ_PROGRAM}" STREQUAL "" AND PROJECT_HARDENING)
  message(STATUS "${PROGRAM} is the project's own build, not a package's program")
  return()
endif()

output_of(header ${READELF} -hW ${PROGRAM})
expect("${header}" "Type: +DYN " "position-independent (Type: DYN)")
output_of(segments ${READELF} -lW ${PROGRAM})
expect("${segments}" "GNU_RELRO" "given RELRO (GNU_RELRO)")
output_of(dynamic ${READELF} -dW ${PROGRAM})
expect("${dynamic}" "\\(FLAGS\\) +BIND_NOW" "bound at once (BIND_NOW)")
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
foreach(library IN LISTS needed)
  if(NOT library MATCHES "\\[(libc\\.so\\.6|ld-linux-[a-z0-9-]+\\.so\\.[0-9])\\]")
    message(FATAL_ERROR "${PROGRAM} needs more than the C library: ${library}")
  endif()
endforeach()
output_of(symbols ${READELF} --dyn-syms -W ${PROGRAM})
expect("${symbols}" " __stack_chk_fail" "stack-protected (__stack_chk_fail)")
expect("${symbols}" " __memcpy_chk" "fortified (__memcpy_chk)")
output_of(code ${OBJDUMP} -d ${PROGRAM})
if(header MATCHES "AArch64")
  expect("${code}" "paciasp" "branch-protected (paciasp)")
elseif(header MATCHES "X86-64")
  expect("${code}" "endbr64" "built with control-flow protection (endbr64)")
else()
  # GCC 12 has no control-flow protection for 32-bit ARM or RISC-V.
  message(STATUS "no control-flow protection exists for ${PROGRAM}'s architecture")
endif()
message(STATUS "${PROGRAM} is hardened")
