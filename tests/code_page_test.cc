// Conversion of input lines between Windows code pages.
#include <gtest/gtest.h>

#include <string>

#include "console/code_page-win32.h"

namespace {

struct ConversionCase {
  const char* name;
  unsigned from;
  unsigned to;
  std::string line;
  std::string converted;
};

class CodePageConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(CodePageConversion, ConvertsTheLine) {
  EXPECT_EQ(convert_code_page(GetParam().line, GetParam().from, GetParam().to),
            GetParam().converted);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CodePageConversion,
    testing::Values(ConversionCase{"Oem850AccentsToAnsi", 850, 1252, "\x82t\x82 \x81\x9a",
                                   "\xe9t\xe9 \xfc\xdc"},
                    ConversionCase{"Utf8ToAnsi", 65001, 1252, "Ab\xc3\xa9 \xe2\x82\xac",
                                   "Ab\xe9 \x80"},
                    ConversionCase{"Utf8WithoutAnsiCharacter", 65001, 1252, "\xd0\x96", "?"},
                    ConversionCase{"AsciiUnchanged", 850, 1252, "C", "C"},
                    ConversionCase{"EmptyUnchanged", 65001, 1252, "", ""},
                    // In UTF-7 "+AOk-" spells an accented letter; as ASCII it stays as typed.
                    ConversionCase{"AsciiStaysLiteralInUtf7", 65000, 1252, "+AOk-", "+AOk-"}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

}  // namespace
