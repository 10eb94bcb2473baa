# Runs the loop over a class's files of a Linux README (README) as it stands,
# over two learners' files in a scratch folder WORK: one answered right
# throughout, and one whose first letter is wrong, which the README says
# scores 4/30. The program PROGRAM is WORK's bin/quiz, as in an unpacked
# archive, and on the command path only where ON_PATH is set, as when it is
# installed. Fails unless the loop lists each file with its score, and, where
# MANUAL (a manual page, as GROFF renders it) is given, unless it shows the
# same loop.
file(READ ${README} readme)
if(NOT readme MATCHES "\n    (for f in [^\n]*)\n")
  message(FATAL_ERROR "${README} shows no loop over a class's files")
endif()
set(loop "${CMAKE_MATCH_1}")
if(MANUAL)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${MANUAL} OUTPUT_VARIABLE page ERROR_QUIET)
  if(NOT page MATCHES "\n *(for f in [^\n]*)\n" OR NOT CMAKE_MATCH_1 STREQUAL loop)
    message(FATAL_ERROR "the manual page shows another loop over a class's files than ${README}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)
file(CREATE_LINK ${PROGRAM} ${WORK}/bin/quiz SYMBOLIC)
file(WRITE ${WORK}/answers-ann.txt "\nC\nB\nA\nA\nD\nB\nC\nA\nB\nD\n\n")
file(WRITE ${WORK}/answers-bob.txt "\nX\nB\nA\nA\nD\nB\nC\nA\nB\nD\n\n")
set(path "$ENV{PATH}")
if(ON_PATH)
  set(path "${WORK}/bin:${path}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${path}" bash -c "${loop}"
  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
set(expected "answers-ann.txt: score is 30/30\nanswers-bob.txt: score is 4/30\n")
if(NOT status EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "the README's loop gave (${status}):\n${listed}\nnot:\n${expected}")
endif()
