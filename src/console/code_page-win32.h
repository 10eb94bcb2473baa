// Windows code-page conversion of input lines, apart so that it can be tested
// with code pages of the test's choosing.
#pragma once

#include <string>
#include <string_view>

#include "console/line.h"

// `line` converted from code page `from` to code page `to`; ASCII, and a line
// that cannot be converted, come back unchanged.
std::string convert_code_page(std::string_view line, unsigned from, unsigned to);

// Converts an answer in place, as read_line does, from the console's input
// code page (0 without a console) to the ANSI one, when they differ; false
// when memory runs out.
bool convert_line(Line& line, unsigned console_input_code_page, unsigned ansi_code_page);
