// The console layer against a scripted stream: line breaks, the end mark,
// refilling at the end of input, delivery of output and failures.
#include "console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "failure_report.h"
#include "scripted_platform.h"

namespace {

using scripted::Read;
using testing::ElementsAre;

// The next line read, as a string.
std::string next_line() {
  // Copied out because the room of the line that read_line returns is reused, while a test may
  // hold several lines at once.
  return std::string(read_line().text());
}

// Each piece becomes one successful read of the script, so the borders between pieces are the
// borders between blocks. No pieces at all give a stream that is at its end from the first read.
std::vector<Read> blocks(const std::vector<std::string>& pieces) {
  std::vector<Read> script;
  script.reserve(pieces.size());
  for (const std::string& piece : pieces) script.push_back({piece});
  return script;
}

struct LineCase {
  const char* name;
  std::vector<std::string> blocks;  // what each read delivers, in order
  std::vector<std::string> lines;   // what successive read_line calls return
};

class ReadLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReadLineTest, ReturnsTheLinesInOrder) {
  const LineCase& line_case = GetParam();
  scripted::start(blocks(line_case.blocks));
  std::vector<std::string> lines;
  // As many calls as the case lists lines: a closing "" in a case checks that the input is used
  // up. "C\r\nD\r\n" gives C, D, then an empty line at the end of input.
  for (std::size_t index = 0; index < line_case.lines.size(); ++index) {
    lines.push_back(next_line());
  }
  EXPECT_EQ(lines, line_case.lines);
}

// A string of its own, since in a literal such as "\x1aC" the letter would be read as a further
// hex digit.
const std::string end_mark(1, '\x1a');

// CR LF is one break even when a block ends between the two; any other CR or LF is a break by
// itself. So "\n\r\n\rB\n" holds LF, CR LF and CR, three empty lines before B. ControlBytesStay
// gives its lengths because the text contains a zero byte, where a plain literal would stop.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, ReadLineTest,
    testing::Values(LineCase{"CrLf", {"C\r\nD\r\n"}, {"C", "D", ""}},
                    LineCase{"Lf", {"C\nD\n"}, {"C", "D", ""}},
                    LineCase{"LoneCr", {"C\rD\r"}, {"C", "D", ""}},
                    LineCase{"CrCrLfIsTwoLines", {"C\r\r\nD\n"}, {"C", "", "D"}},
                    LineCase{"LfCrIsTwoLines", {"C\n\rD\n"}, {"C", "", "D"}},
                    LineCase{"CrThenLfInNextBlock", {"C\r", "\nD\n"}, {"C", "D"}},
                    LineCase{"CrThenLineInNextBlock", {"C\r", "D\n"}, {"C", "D"}},
                    LineCase{"LineAcrossBlocks", {"A", "B", "C\r", "\n"}, {"ABC", ""}},
                    LineCase{"LastLineWithoutBreak", {"C\nAB"}, {"C", "AB", ""}},
                    LineCase{"EmptyLines", {"\n\r\n\rB\n"}, {"", "", "", "B"}},
                    LineCase{"ControlBytesStay",
                             {std::string("\tB \x01\x7f\xff\0x\n", 9)},
                             {std::string("\tB \x01\x7f\xff\0x", 8)}},
                    LineCase{"EndMarkEndsTheLine", {"AB" + end_mark + "C\n"}, {"AB", "", ""}},
                    LineCase{"EndMarkAfterCr", {"A\r" + end_mark + "\nB\n"}, {"A", "", ""}},
                    LineCase{"EndMarkAfterLineBreak", {"A\n" + end_mark, "B\n"}, {"A", "", ""}},
                    LineCase{"EmptyStream", {}, {"", ""}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

struct SkipCase {
  const char* name;
  std::vector<std::string> blocks;
  const char* line_after_skip;
};

class SkipLineTest : public testing::TestWithParam<SkipCase> {};

// skip_line returns nothing, so its effect shows in the line read after it.
TEST_P(SkipLineTest, ThrowsAwayOneLine) {
  scripted::start(blocks(GetParam().blocks));
  skip_line();
  EXPECT_EQ(next_line(), GetParam().line_after_skip);
}

// In StopsAtEndMark the mark stays in place after the skip: the next line is empty although "nk"
// and C follow it.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, SkipLineTest,
    testing::Values(SkipCase{"Lf", {"junk\nC\n"}, "C"}, SkipCase{"CrLf", {"junk\r\nC\n"}, "C"},
                    SkipCase{"LoneCr", {"junk\rC\n"}, "C"},
                    SkipCase{"CrLfAcrossBlocks", {"ju", "nk\r", "\nC\n"}, "C"},
                    SkipCase{"EmptyLine", {"\nC\n"}, "C"},
                    SkipCase{"StopsAtEndMark", {"ju" + end_mark + "nk\nC\n"}, ""},
                    SkipCase{"EndOfInput", {"junk"}, ""}),
    [](const testing::TestParamInfo<SkipCase>& info) { return info.param.name; });

TEST(EndOfInput, ReadLineAsksTheStreamThreeTimes) {
  scripted::start({});
  EXPECT_EQ(next_line(), "");
  EXPECT_EQ(scripted::reads_asked(), 3u);
  skip_line();
  // Skipping asks once more and gives up at the first report of nothing, unlike read_line with its
  // three asks.
  EXPECT_EQ(scripted::reads_asked(), 4u);
}

TEST(EndOfInput, IsNotLatched) {
  // A stream that reports nothing once (a Ctrl-D on a terminal) may deliver
  // more: the line that follows still becomes the answer.
  scripted::start({{""}, {"B\n"}});
  EXPECT_EQ(next_line(), "B");
  // The second block brought the line break too, so no third ask was needed.
  EXPECT_EQ(scripted::reads_asked(), 2u);
}

TEST(EndOfInput, ThirdAskTakesTheLineBreakOfWhatFollows) {
  // Two reports of nothing make the line empty; the third ask, for its line
  // break, takes the line that arrives then.
  scripted::start({{""}, {""}, {"B\nC\n"}});
  EXPECT_EQ(next_line(), "");
  EXPECT_EQ(next_line(), "C");
}

TEST(EndMark, IsNeverTakenAndStopsAllReading) {
  scripted::start(blocks({"A" + end_mark + "B\n", "C\n"}));
  EXPECT_EQ(next_line(), "A");
  for (int repeat = 0; repeat < 3; ++repeat) {
    EXPECT_EQ(next_line(), "");
    skip_line();
  }
  // The one read is that of the first block: none of the later calls gets past the mark to ask for
  // "C\n".
  EXPECT_EQ(scripted::reads_asked(), 1u);
}

TEST(LongLine, IsReadWholeAcrossManyBlocks) {
  std::string line;
  for (int index = 0; line.size() < 1'000'000; ++index) line += static_cast<char>('a' + index % 26);
  std::vector<std::string> pieces;
  // 4093 is no multiple of 26, so neighbouring pieces start at different letters and a lost,
  // doubled or swapped block changes the line.
  for (std::size_t at = 0; at < line.size(); at += 4093) pieces.push_back(line.substr(at, 4093));
  // The CR LF is split between the last two reads; taken as two breaks, it would put an empty line
  // before "next".
  pieces.back() += "\r";
  pieces.push_back("\nnext\n");
  scripted::start(blocks(pieces));
  EXPECT_EQ(next_line(), line);
  EXPECT_EQ(next_line(), "next");
}

TEST(WriteInt, WritesPlainDecimal) {
  scripted::start({});
  // INT32_MIN is the edge case: its magnitude, 2147483648, does not fit in a std::int32_t, so it
  // cannot simply be negated.
  for (const std::int32_t value : {0, 7, 30, 100, -1, -30, INT32_MAX, INT32_MIN}) {
    write_int(value);
    write_text(" ");
  }
  end_line();
  EXPECT_EQ(scripted::output(), "0 7 30 100 -1 -30 2147483647 -2147483648 \r\n");
}

TEST(Delivery, EveryLineEndDeliversItsLine) {
  scripted::start({});
  write_text("KOJ");
  // Text without a line end is held back, then leaves joined with its line end in a single write.
  EXPECT_TRUE(scripted::output_writes().empty());
  write_text(" by");
  end_line();
  end_line();
  EXPECT_THAT(scripted::output_writes(), ElementsAre("KOJ by\r\n", "\r\n"));
}

TEST(Delivery, PromptReachesTheStreamBeforeTheRead) {
  scripted::start(blocks({"C\n"}));
  write_text("Your answer is: ");
  EXPECT_EQ(next_line(), "C");
  end_line();
  // The prompt has no line end, so it is read_line that must deliver it before asking for input.
  EXPECT_THAT(scripted::events(), ElementsAre("write:Your answer is: ", "read", "write:\r\n"));
}

TEST(Delivery, TextLargerThanTheBufferKeepsItsOrder) {
  scripted::start({});
  const std::string text(10'000, 'x');
  write_text(text);
  write_text("y");
  end_line();
  // Only the joined output is compared, as text beyond the buffer may take several writes.
  EXPECT_EQ(scripted::output(), text + "y\r\n");
}

TEST(Failure, RefusedWriteEndsWithCode101) {
  // The second argument is how many writes succeed before one is refused: here "first" gets
  // through and "second" does not.
  scripted::start({}, 1);
  write_text("first");
  end_line();
  write_text("second");
  try {
    end_line();
    FAIL() << "a refused write returned";
  } catch (const scripted::ProcessEnded& ended) {
    EXPECT_EQ(ended.status, 101);
  }
  EXPECT_EQ(scripted::output(), "first\r\n");
  EXPECT_TRUE(is_failure_report(scripted::error_output(), 101)) << scripted::error_output();
}

TEST(Failure, RefusedPromptEndsBeforeReading) {
  scripted::start(blocks({"C\n"}), 0);
  write_text("Your answer is: ");
  EXPECT_THROW(read_line(), scripted::ProcessEnded);
  EXPECT_EQ(scripted::reads_asked(), 0u);
}

TEST(Failure, FailedReadEndsWithItsCode) {
  for (const int code : {5, 9, 21, 255, 65535}) {
    // A read that delivers no bytes and fails with this code, which must not pass for the end of
    // input.
    scripted::start({{"", code}});
    try {
      skip_line();
      FAIL() << "a failed read returned";
    } catch (const scripted::ProcessEnded& ended) {
      // Codes above 255 are expected whole, not cut to the eight bits a POSIX exit status keeps.
      EXPECT_EQ(ended.status, code);
    }
    // The whole error output has to match, so each pass relies on start clearing the report of the
    // one before.
    EXPECT_TRUE(is_failure_report(scripted::error_output(), code)) << scripted::error_output();
  }
}

}  // namespace
