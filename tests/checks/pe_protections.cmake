# Fails unless the Windows PROGRAM keeps the protections of its PE header,
# read with the toolchain's OBJDUMP: a randomised image base (DYNAMIC_BASE)
# anywhere in the 64-bit address space (HIGH_ENTROPY_VA), and data that
# cannot be run as code (NX_COMPAT).
include(${CMAKE_CURRENT_LIST_DIR}/output_of.cmake)
output_of(headers ${OBJDUMP} -p ${PROGRAM})
string(REGEX MATCH "DllCharacteristics[^\n]*\n((\t+[A-Z_]+\n)*)" characteristics "${headers}")
set(flags "${CMAKE_MATCH_1}")
foreach(protection DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT)
  if(NOT flags MATCHES "\t${protection}\n")
    message(FATAL_ERROR "${PROGRAM} lacks ${protection}: ${characteristics}")
  endif()
endforeach()
message(STATUS "${PROGRAM}: ${characteristics}")
