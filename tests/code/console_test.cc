// The console layer against a scripted stream: line breaks, the end mark,
// refilling at the end of input, delivery of output and failures.
#include "console/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "console/line_end.h"
#include "expected/failure_report.h"
#include "scripted/os.h"

namespace {

using scripted::Read;
using testing::ElementsAre;

// The next line read, as a string.
std::string next_line() {
  return std::string(read_line().text());
}

// Every stop at every place of a stretch that starts at every offset of a
// 16-byte block, with another stop after it or none, and none at all: the
// first stop is found, and nothing beyond the stretch is looked at, up to
// stretches longer than a vector search's widest step.
TEST(LineEnd, IsTheFirstStopWhereverItLies) {
  for (const char stop : {'\n', '\r', ::end_mark}) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (std::size_t length = 0; length <= 100; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {
          // 'x' everywhere, an LF just past the stretch, the stop at `at`
          // (none when `at` is the length), a CR after it.
          std::string bytes(offset + length + 1, 'x');
          bytes[offset + length] = '\n';
          if (at < length) bytes[offset + at] = stop;
          if (at + 1 < length) bytes[offset + at + 1] = '\r';
          const char* begin = bytes.data() + offset;
          ASSERT_EQ(find_line_end(begin, begin + length) - begin, static_cast<std::ptrdiff_t>(at))
              << "stop " << int{stop} << ", offset " << offset << ", length " << length;
        }
      }
    }
  }
}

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
  for (std::size_t index = 0; index < line_case.lines.size(); ++index) {
    lines.push_back(next_line());
  }
  EXPECT_EQ(lines, line_case.lines);
}

const std::string end_mark(1, '\x1a');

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

TEST_P(SkipLineTest, ThrowsAwayOneLine) {
  scripted::start(blocks(GetParam().blocks));
  skip_line();
  EXPECT_EQ(next_line(), GetParam().line_after_skip);
}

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
  EXPECT_EQ(scripted::reads_asked(), 4u);
}

TEST(EndOfInput, IsNotLatched) {
  // A stream that reports nothing once (a Ctrl-D on a terminal) may deliver
  // more: the line that follows still becomes the answer.
  scripted::start({{""}, {"B\n"}});
  EXPECT_EQ(next_line(), "B");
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
  EXPECT_EQ(scripted::reads_asked(), 1u);
}

// A line of `size` bytes that no two neighbouring blocks share a pattern in.
std::string long_line(std::size_t size) {
  std::string line;
  for (std::size_t index = 0; line.size() < size; ++index) {
    line += static_cast<char>('a' + index % 23);
  }
  return line;
}

// `text` cut into reads of `piece` bytes.
std::vector<std::string> cut(const std::string& text, std::size_t piece) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += piece) pieces.push_back(text.substr(at, piece));
  return pieces;
}

struct LongLineCase {
  const char* name;
  std::string input;
  std::size_t piece;               // bytes the stream gives a read at most
  std::vector<std::string> lines;  // what successive read_line calls return
};

class LongLineTest : public testing::TestWithParam<LongLineCase> {};

// Lines longer than the input buffer are read straight into their own room;
// what follows them must come out as if nothing had changed.
TEST_P(LongLineTest, IsReadWholeWhateverTheBlocks) {
  const LongLineCase& long_case = GetParam();
  std::vector<Read> script;
  for (std::string& piece : cut(long_case.input, long_case.piece)) script.push_back({piece});
  scripted::start(script);
  for (const std::string& line : long_case.lines) EXPECT_EQ(next_line(), line);
}

const std::string megabyte_line = long_line(1'000'000);
const std::string block_line = long_line(65536);

INSTANTIATE_TEST_SUITE_P(
    Blocks, LongLineTest,
    testing::Values(
        LongLineCase{"SmallReads", megabyte_line + "\r\nnext\n", 4093, {megabyte_line, "next"}},
        LongLineCase{"WholeBlocks", megabyte_line + "\r\nnext\n", 65536, {megabyte_line, "next"}},
        LongLineCase{"LargerReadsThanABlock",
                     megabyte_line + "\nnext\rlast\n",
                     300'000,
                     {megabyte_line, "next", "last"}},
        // The CR ends a read; its LF comes with the next.
        LongLineCase{"CrEndsARead",
                     block_line + block_line + "\r\nnext\n",
                     2 * 65536 + 1,
                     {block_line + block_line, "next"}},
        LongLineCase{"ExactlyOneBlock", block_line + "\nnext\n", 65536, {block_line, "next"}},
        LongLineCase{
            "EndMarkStopsIt", megabyte_line + end_mark + "C\n", 65536, {megabyte_line, "", ""}},
        LongLineCase{"EndOfInput", megabyte_line, 65536, {megabyte_line, ""}},
        LongLineCase{"ManyLongLines",
                     megabyte_line + "\n" + block_line + "\r" + megabyte_line + "\r\n",
                     70'000,
                     {megabyte_line, block_line, megabyte_line, ""}}),
    [](const testing::TestParamInfo<LongLineCase>& info) { return info.param.name; });

// Once a line has outgrown the input buffer, the next block goes straight
// into its room at a page boundary, as a file's blocks lie in the page cache,
// wherever the room begins. (Later reads stay there where the room grows by
// remapping, as in the program itself.)
TEST(LongLine, IsReadIntoItsRoomAtAPageBoundary) {
  struct Boundary {
    const char* name;
    std::string before;         // a line skipped first
    std::size_t first_in_room;  // the first read that goes to the line's room
  };
  const Boundary cases[] = {
      // A line that starts a byte into the stream takes two blocks through
      // the input buffer.
      {"StartingAByteIn", "\n", 2},
      // A line that fills the first block exactly has outgrown it already.
      {"FillingTheFirstBlock", "", 1},
  };
  for (const Boundary& boundary : cases) {
    SCOPED_TRACE(boundary.name);
    scripted::start(blocks(cut(boundary.before + megabyte_line + "\n", 65536)));
    if (!boundary.before.empty()) skip_line();
    EXPECT_EQ(next_line(), megabyte_line);
    const std::vector<const char*>& destinations = scripted::read_destinations();
    ASSERT_GT(destinations.size(), boundary.first_in_room);
    const char* const input_buffer = destinations[0];
    const char* const first_in_room = destinations[boundary.first_in_room];
    EXPECT_EQ(destinations[boundary.first_in_room - 1], input_buffer);
    EXPECT_NE(first_in_room, input_buffer);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first_in_room) % 4096, 0u);
  }
}

TEST(LongLine, AsksTheStreamOncePerBlock) {
  // 1,000,000 bytes and a line break are 16 blocks of 64 KiB: the first goes
  // through the input buffer, the rest straight into the line.
  scripted::start(blocks(cut(megabyte_line + "\n", 65536)));
  EXPECT_EQ(next_line(), megabyte_line);
  EXPECT_EQ(scripted::reads_asked(), 16u);
}

// A long line that comes in small pieces is read on where it stands: its
// room is moved to a page boundary once, not again for every piece, which
// would move the whole line each time.
TEST(LongLine, InSmallPiecesIsMovedOnce) {
  scripted::start(blocks(cut(megabyte_line + "\n", 1000)));
  EXPECT_EQ(next_line(), megabyte_line);
  const std::vector<const char*>& destinations = scripted::read_destinations();
  std::size_t at_page_boundaries = 0;
  for (const char* destination : destinations) {
    if (reinterpret_cast<std::uintptr_t>(destination) % 4096 == 0) ++at_page_boundaries;
  }
  // Where 1,000-byte pieces meet a page boundary by themselves: every 512,000 bytes.
  EXPECT_LE(at_page_boundaries, 4u) << "of " << destinations.size() << " reads";
}

TEST(WriteInt, WritesPlainDecimal) {
  scripted::start({});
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
  EXPECT_THAT(scripted::events(), ElementsAre("write:Your answer is: ", "read", "write:\r\n"));
}

TEST(Delivery, TextLargerThanTheBufferKeepsItsOrder) {
  scripted::start({});
  // Bytes that differ from their neighbours and from one buffer's worth on,
  // so that a piece written twice or out of place shows.
  std::string text;
  for (int index = 0; index < 10'000; ++index) text += static_cast<char>('!' + index % 89);
  write_text(text);
  write_text("y");
  end_line();
  EXPECT_EQ(scripted::output(), text + "y\r\n");
}

TEST(Delivery, CloseDeliversWhatIsHeldBackFirst) {
  scripted::start({});
  write_text("Your final score is 30/30");
  close_output();
  EXPECT_THAT(scripted::events(), ElementsAre("write:Your final score is 30/30", "close"));
}

// The location in the report of a write refused inside write_text.
[[gnu::noinline]] void refuse_text_longer_than_the_buffer() {
  write_text(std::string(5000, 'x'));
  // Keeps the call above from becoming a jump that returns elsewhere.
  scripted::reads_asked();
}

TEST(Failure, RefusedWriteEndsWithCode101) {
  scripted::start({}, 1);
  write_text("first");
  end_line();
  write_text("second");
  EXPECT_EQ(scripted::exit_status_of([] { end_line(); }), 101);
  EXPECT_EQ(scripted::output(), "first\r\n");
  EXPECT_TRUE(is_failure_report(scripted::error_output(), 101)) << scripted::error_output();
}

// The location names the call of write_text, within the function that
// made it, also when the text fills the buffer and part of it is refused.
TEST(Failure, RefusedWriteInsideALongTextNamesItsCall) {
  scripted::start({}, 0);
  EXPECT_EQ(scripted::exit_status_of(refuse_text_longer_than_the_buffer), 101);
  const std::string& report = scripted::error_output();
  ASSERT_TRUE(is_failure_report(report, 101)) << report;
  const std::uint64_t location = std::stoull(report.substr(report.find('$') + 1, 16), nullptr, 16);
  const auto function = reinterpret_cast<std::uintptr_t>(&refuse_text_longer_than_the_buffer);
  EXPECT_GT(location, function);
  EXPECT_LT(location, function + 4096);
}

TEST(Failure, RefusedPromptEndsBeforeReading) {
  scripted::start(blocks({"C\n"}), 0);
  write_text("Your answer is: ");
  EXPECT_EQ(scripted::exit_status_of([] { read_line(); }), 101);
  EXPECT_EQ(scripted::reads_asked(), 0u);
}

TEST(Failure, FailedReadEndsWithItsCode) {
  for (const int code : {5, 9, 21, 255, 65535}) {
    scripted::start({{"", code}});
    EXPECT_EQ(scripted::exit_status_of([] { skip_line(); }), code);
    EXPECT_TRUE(is_failure_report(scripted::error_output(), code)) << scripted::error_output();
  }
}

// Memory that runs out wherever a line's room grows: its first room, once
// the line outgrows the bytes it holds in itself, a short line's growth, and
// the room of a line that has outgrown the input buffer. Each ends the read
// with code 203 and its report; a line of one letter needs no room.
TEST(Failure, LineBeyondMemoryEndsWithCode203) {
  struct OutOfMemory {
    const char* name;
    std::string line;
    std::size_t largest_room;
  };
  const OutOfMemory cases[] = {
      {"FirstRoom", std::string(17, 'x') + "\n", 0},
      {"ShortLineGrowing", std::string(100, 'x') + "\n", 64},
      {"LongLineGrowing", std::string(200'000, 'x') + "\n", 70'000},
  };
  for (const OutOfMemory& out_of_memory : cases) {
    SCOPED_TRACE(out_of_memory.name);
    scripted::start(blocks({out_of_memory.line}));
    scripted::refuse_rooms_beyond(out_of_memory.largest_room);
    EXPECT_EQ(scripted::exit_status_of([] { read_line(); }), 203);
    EXPECT_TRUE(is_failure_report(scripted::error_output(), 203)) << scripted::error_output();
  }
  scripted::start(blocks({std::string(16, 'x') + "\nC\n"}));
  scripted::refuse_rooms_beyond(0);
  EXPECT_EQ(next_line(), std::string(16, 'x'));
  EXPECT_EQ(next_line(), "C");
}

// A prompt is held back while the next line is already buffered; a read
// that fails there still delivers it before the report.
TEST(Failure, OfAReadDeliversTheTextHeldBackFirst) {
  struct HeldBack {
    const char* name;
    std::vector<Read> script;  // a line break for the skip, then what the read meets
    std::size_t largest_room;
    int code;
  };
  const HeldBack cases[] = {
      {"FirstRoomOfABufferedLine", {{"\n" + std::string(17, 'x') + "\n"}}, 0, 203},
      {"BufferedLineGrowing", {{"\n" + std::string(100, 'x') + "\n"}}, 64, 203},
      {"FailedRead", {{"\n"}, {"", 5}}, static_cast<std::size_t>(-1), 5},
  };
  for (const HeldBack& held_back : cases) {
    // A single byte held back too.
    for (const std::string held : {"Your answer is: ", ">"}) {
      SCOPED_TRACE(std::string(held_back.name) + ", holding back " + held);
      scripted::start(held_back.script);
      skip_line();
      scripted::refuse_rooms_beyond(held_back.largest_room);
      write_text(held);
      EXPECT_EQ(scripted::exit_status_of([] { read_line(); }), held_back.code);
      EXPECT_EQ(scripted::output(), held);
      EXPECT_TRUE(is_failure_report(scripted::error_output(), held_back.code))
          << scripted::error_output();
    }
  }
}

}  // namespace
