# Runs the Linux README's (README) loop over a class's files as it stands,
# with the program PROGRAM as `quiz`, over two learners' files in a scratch
# folder WORK: one answered right throughout, and one whose first letter is
# wrong, which the README says scores 4/30. Fails unless the loop lists each
# file with its score.
file(READ ${README} readme)
if(NOT readme MATCHES "\n    (for f in [^\n]*)\n")
  message(FATAL_ERROR "${README} shows no loop over a class's files")
endif()
set(loop "${CMAKE_MATCH_1}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)
file(CREATE_LINK ${PROGRAM} ${WORK}/bin/quiz SYMBOLIC)
file(WRITE ${WORK}/answers-ann.txt "\nC\nB\nA\nA\nD\nB\nC\nA\nB\nD\n\n")
file(WRITE ${WORK}/answers-bob.txt "\nX\nB\nA\nA\nD\nB\nC\nA\nB\nD\n\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${WORK}/bin:$ENV{PATH}" bash -c "${loop}"
  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE listed RESULT_VARIABLE status)
file(REMOVE_RECURSE ${WORK})
set(expected "answers-ann.txt: score is 30/30\nanswers-bob.txt: score is 4/30\n")
if(NOT status EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "the README's loop gave (${status}):\n${listed}\nnot:\n${expected}")
endif()
