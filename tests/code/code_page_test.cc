// Conversion of input lines between Windows code pages.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <string>

#include "console/windows/code_page.h"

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

// `line` holding `unit` over and over, to at least `size` bytes, built a
// piece at a time so that nothing but the line holds them.
void fill(Line& line, const std::string& unit, std::size_t size) {
  std::string piece;
  while (piece.size() < 65536) piece += unit;
  while (line.size() < size) ASSERT_TRUE(line.append(piece.data(), piece.data() + piece.size()));
}

std::size_t peak_working_set() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
  return counters.PeakWorkingSetSize;
}

constexpr std::size_t mebibyte = std::size_t{1} << 20;

// A long UTF-8 line converts piece by piece in its own room: converting it
// costs little beside the line, where the whole of it at once would take
// its size three times over in buffers.
TEST(AnswerConversion, ALongUtf8LineConvertsInItsOwnRoom) {
  Line answer;
  fill(answer, "\xc3\xa9", 64 * mebibyte);
  const std::size_t before = peak_working_set();
  ASSERT_TRUE(convert_line(answer, 65001, 1252));
  EXPECT_EQ(answer.size(), 32 * mebibyte);
  EXPECT_LT(peak_working_set() - before, 8 * mebibyte);
}

// Run alone, under limits of the data it may commit and of its address
// space (in the tests' CMakeLists.txt): a double-byte line of half the limit converts whole,
// which needs more than is left, and says it ran out of memory.
TEST(AnswerConversion, OutOfMemoryIsReported) {
  Line answer;
  fill(answer, "\x82\xa0", std::size_t{QUIZ_TEST_DATA_LIMIT} / 2);
  EXPECT_FALSE(convert_line(answer, 932, 65001));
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
        // A piece that would end inside a 4-byte sequence ends before it.
        ConversionCase{"Utf8FourBytesAtAPieceEnd", 65001, 1252,
                       repeated("a", 65533) + "\xf0\x9f\x98\x80" + repeated("a", 100'000),
                       repeated("a", 65533) + "??" + repeated("a", 100'000)},
        // The whole line at once, for a double-byte code page, longer as UTF-8.
        ConversionCase{"ShiftJisWholeLine", 932, 65001, "C" + repeated("\x82\xa0", 150'000),
                       "C" + repeated("\xe3\x81\x82", 150'000)},
        ConversionCase{"ShiftJisWholeLineLoneLeadByteKept", 932, 1252,
                       repeated("\x82\xa0", 150'000) + "\x82",
                       repeated("\x82\xa0", 150'000) + "\x82"},
        // UTF-8 into a double-byte ANSI code page, piece by piece.
        ConversionCase{"Utf8ToShiftJisAcrossPieces", 65001, 932,
                       "a" + repeated("\xe3\x81\x82", 100'000),
                       "a" + repeated("\x82\xa0", 100'000)},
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
    testing::Values(
        ConversionCase{"Oem850AccentsToAnsi", 850, 1252, "\x82t\x82 \x81\x9a",
                       "\xe9t\xe9 \xfc\xdc"},
        ConversionCase{"Utf8ToAnsi", 65001, 1252, "Ab\xc3\xa9 \xe2\x82\xac", "Ab\xe9 \x80"},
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
        // 0x80 is the first byte that is not ASCII.
        ConversionCase{"Oem850FirstByteBeyondAscii", 850, 1252, "\x80", "\xc7"},
        // Bytes that the code page leaves undefined: the line as it came.
        ConversionCase{"Oem857UndefinedByteKept", 857, 1252, "C\xd5", "C\xd5"},
        ConversionCase{"Thai874UndefinedByteKept", 874, 1252, "\xdb", "\xdb"},
        // Where the ANSI code page is UTF-8, every character converts.
        ConversionCase{"Oem850ToUtf8Ansi", 850, 65001, "\x82t", "\xc3\xa9t"},
        ConversionCase{"Oem437ToUtf8Ansi", 437, 65001, "\x80\x9a", "\xc3\x87\xc3\x9c"},
        // Double-byte code pages, whose characters are one byte or two.
        ConversionCase{"ShiftJisToUtf8Ansi", 932, 65001, "C\x82\xa0", "C\xe3\x81\x82"},
        ConversionCase{"ShiftJisFullwidthCIsNoC", 932, 1252, "\x82\x62", "?"},
        ConversionCase{"ShiftJisLoneLeadByteKept", 932, 1252, "C\x82", "C\x82"},
        ConversionCase{"GbkToUtf8Ansi", 936, 65001, "\xc4\xe3", "\xe4\xbd\xa0"},
        ConversionCase{"KoreanToUtf8Ansi", 949, 65001, "\xb0\xa1", "\xea\xb0\x80"},
        ConversionCase{"Big5ToUtf8Ansi", 950, 65001, "\xa7\x41", "\xe4\xbd\xa0"},
        ConversionCase{"Utf8ToShiftJisAnsi", 65001, 932, "C\xe3\x81\x82", "C\x82\xa0"},
        ConversionCase{"Utf8WithoutShiftJisCharacter", 65001, 932, "\xc3\xa9", "?"},
        // Code pages that take no flags: one with a state from one
        // character to the next, whose text is 7-bit, stays as typed; the
        // symbol code page converts.
        ConversionCase{"Iso2022JpStaysAsTyped", 50220, 1252, "\x1b$B$\"\x1b(B", "\x1b$B$\"\x1b(B"},
        ConversionCase{"SymbolToUtf8Ansi", 42, 65001, "\xc0", "\xef\x83\x80"},
        ConversionCase{"AsciiUnchanged", 850, 1252, "C", "C"},
        ConversionCase{"EmptyUnchanged", 65001, 1252, "", ""},
        // In UTF-7 "+AOk-" spells an accented letter; as ASCII it stays as typed.
        ConversionCase{"AsciiStaysLiteralInUtf7", 65000, 1252, "+AOk-", "+AOk-"}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return info.param.name; });

}  // namespace
