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

// Through the answer that read_line returns, whose room is reused.
TEST_P(CodePageConversion, ConvertsTheAnswerInPlace) {
  Line answer;
  ASSERT_TRUE(
      answer.append(GetParam().line.data(), GetParam().line.data() + GetParam().line.size()));
  ASSERT_TRUE(convert_line(answer, GetParam().from, GetParam().to));
  EXPECT_EQ(answer.text(), GetParam().converted);
}

// Without a console, or with the console in the ANSI code page, nothing is
// converted.
TEST(AnswerConversion, TakesPlaceOnlyBetweenDifferentCodePages) {
  for (const unsigned console : {0u, 1252u}) {
    Line answer;
    const std::string line = "\x82t\x82";
    ASSERT_TRUE(answer.append(line.data(), line.data() + line.size()));
    ASSERT_TRUE(convert_line(answer, console, 1252));
    EXPECT_EQ(answer.text(), line) << console;
  }
}

// A converted answer longer than the room the line had grows it.
TEST(AnswerConversion, GrowsTheLineForALongerResult) {
  Line answer;
  const std::string line(100, '\xe9');
  ASSERT_TRUE(answer.append(line.data(), line.data() + line.size()));
  ASSERT_TRUE(convert_line(answer, 1252, 65001));
  std::string expected;
  for (int count = 0; count < 100; ++count) expected += "\xc3\xa9";
  EXPECT_EQ(answer.text(), expected);
}

// `unit` `count` times over.
std::string repeated(const std::string& unit, std::size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  for (std::size_t index = 0; index < count; ++index) text += unit;
  return text;
}

// Lines long enough to be converted a piece at a time, with characters cut
// wherever pieces end: the same result as the whole line at once.
INSTANTIATE_TEST_SUITE_P(
    LongLines, CodePageConversion,
    testing::Values(
        // Ten bytes a unit, so that pieces end inside every kind of sequence;
        // the character beyond 16 bits is two of UTF-16, each a "?".
        ConversionCase{"Utf8SequencesAcrossPieces", 65001, 1252,
                       "x" + repeated("a\xe2\x82\xac\xc3\xa9\xf0\x9f\x98\x80", 30'000),
                       "x" + repeated("a\x80\xe9??", 30'000)},
        ConversionCase{"InvalidUtf8InALaterPieceKeepsTheLine", 65001, 1252,
                       repeated("\xc3\xa9", 100'000) + "\xc3",
                       repeated("\xc3\xa9", 100'000) + "\xc3"},
        ConversionCase{"InvalidUtf8AtAPieceEndKeepsTheLine", 65001, 1252,
                       repeated("a", 65535) + "\xc3" + repeated("a", 100'000),
                       repeated("a", 65535) + "\xc3" + repeated("a", 100'000)},
        ConversionCase{"Oem437", 437, 1252, repeated("\x82", 300'000), repeated("\xe9", 300'000)},
        // Results longer than the line, ahead of it early or only late.
        ConversionCase{"GrowingFirst", 1252, 65001,
                       repeated("\xe9", 150'000) + repeated("a", 150'000),
                       repeated("\xc3\xa9", 150'000) + repeated("a", 150'000)},
        ConversionCase{"GrowingLast", 1252, 65001,
                       repeated("a", 150'000) + repeated("\xe9", 150'000),
                       repeated("a", 150'000) + repeated("\xc3\xa9", 150'000)}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Lines, CodePageConversion,
    testing::Values(ConversionCase{"Oem850AccentsToAnsi", 850, 1252, "\x82t\x82 \x81\x9a",
                                   "\xe9t\xe9 \xfc\xdc"},
                    ConversionCase{"Utf8ToAnsi", 65001, 1252, "Ab\xc3\xa9 \xe2\x82\xac",
                                   "Ab\xe9 \x80"},
                    ConversionCase{"Utf8WithoutAnsiCharacter", 65001, 1252, "\xd0\x96", "?"},
                    // No look-alike of a key letter becomes that letter.
                    ConversionCase{"FullwidthCapitalCIsNoC", 65001, 1252, "\xef\xbc\xa3", "?"},
                    ConversionCase{"FullwidthSmallBIsNoB", 65001, 1252, "\xef\xbd\x82", "?"},
                    ConversionCase{"CyrillicEsIsNoC", 65001, 1252, "\xd0\xa1", "?"},
                    ConversionCase{"GreekAlphaIsNoA", 65001, 1252, "\xce\x91", "?"},
                    ConversionCase{"CombiningAccentIsKept", 65001, 1252, "C\xcc\x81", "C?"},
                    ConversionCase{"Oem850BoxDrawingIsNoDash", 850, 1252, "\xc4", "?"},
                    // Invalid bytes are not dropped: the line stays as it came.
                    ConversionCase{"InvalidUtf8Kept", 65001, 1252, "\xc3", "\xc3"},
                    ConversionCase{"InvalidUtf8AroundALetterKept", 65001, 1252,
                                   "\xff"
                                   "C"
                                   "\xfe",
                                   "\xff"
                                   "C"
                                   "\xfe"},
                    ConversionCase{"AsciiUnchanged", 850, 1252, "C", "C"},
                    ConversionCase{"EmptyUnchanged", 65001, 1252, "", ""},
                    // In UTF-7 "+AOk-" spells an accented letter; as ASCII it stays as typed.
                    ConversionCase{"AsciiStaysLiteralInUtf7", 65000, 1252, "+AOk-", "+AOk-"}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

}  // namespace
