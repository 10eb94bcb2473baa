// Where the location in a failure report points: the program under test's
// addr2line turns it into a line of the driver's source.
#pragma once

#include <string>
#include <vector>

#include "harness/program.h"

// Whether the program under test has the symbols and line table a location
// is read with: its own, or a debug file apart (a -dbgsym package's).
bool program_has_debug_information();

// The same for a test that reads a location with it.
#define QUIZ_NEED_DEBUG_INFORMATION()                                                        \
  QUIZ_NEED(program_has_debug_information(), program_under_test() +                          \
                                                 " has no debug information"                 \
                                                 " that places main in ./src/quiz/driver.cc" \
                                                 " (a package's: its -dbgsym)")

// The number of the driver's source line that the report's location names;
// 0 when it names none, with `why` telling what came instead.
int reported_driver_line(const std::string& report, std::string& why);

// Whether the report's location is the last byte of a call instruction in
// the program's main, read from the program's own disassembly: the byte
// before the driver's call returns. `why` tells what it is instead.
bool location_ends_a_call_in_main(const std::string& report, std::string& why);

// The lines of main's own body that call `function`, by its name
// ("end_line"), in order. They are read from the program's own code and
// debug information: the calls in main's disassembly that go to the
// function, placed by addr2line as a report's location would be.
std::vector<int> driver_lines_calling(const std::string& function);
