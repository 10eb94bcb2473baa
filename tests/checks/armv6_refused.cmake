# Fails unless the Debian package's PREINST refuses to install the armhf
# package on an ARMv6 processor, saying what runs there, and installs it on
# ARMv7 and on other architectures: on a first install and on an upgrade. `uname` and `dpkg` are stand-ins in a
# scratch directory WORK put first on the PATH.
file(MAKE_DIRECTORY ${WORK})
function(install_on architecture machine expected_status)
  file(WRITE ${WORK}/dpkg "#!/bin/sh\necho ${architecture}\n")
  file(WRITE ${WORK}/uname "#!/bin/sh\necho ${machine}\n")
  file(CHMOD ${WORK}/dpkg ${WORK}/uname PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  foreach(action install upgrade)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK}:$ENV{PATH}" sh ${PREINST} ${action}
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL expected_status)
      message(FATAL_ERROR "${action} on ${architecture}, ${machine}: the preinst ended with ${status}, not ${expected_status}: ${errors}")
    endif()
    if(expected_status EQUAL 1 AND NOT errors MATCHES "needs ARMv7.*linux-armel archive")
      message(FATAL_ERROR "the preinst refuses without saying what runs: ${errors}")
    endif()
  endforeach()
endfunction()
install_on(armhf armv6l 1)
install_on(armhf armv7l 0)
install_on(armhf aarch64 0)
install_on(amd64 x86_64 0)
file(REMOVE_RECURSE ${WORK})
