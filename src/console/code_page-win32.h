// Windows code-page conversion of input lines, apart so that it can be tested
// with code pages of the test's choosing.
#pragma once

#include <string>
#include <string_view>

// `line` converted from code page `from` to code page `to`; ASCII, and a line
// that cannot be converted, come back unchanged.
std::string convert_code_page(std::string_view line, unsigned from, unsigned to);
