// Windows code-page conversion of input lines, apart so that it can be tested
// with code pages of the test's choosing.
#pragma once

#include "console/line.h"

// Converts an answer in place, as read_line does, from the console's input
// code page (0 without a console) to the ANSI one, when they differ. ASCII,
// and a line that cannot be converted, stay as they came. False when memory
// runs out.
bool convert_line(Line& line, unsigned console_input_code_page, unsigned ansi_code_page);
