// An input line's bytes: held in the line while short, in a room of their own
// once longer, and handed over whole when the line is moved.
#include "console/line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

Line line_holding(const std::string& text) {
  Line line;
  EXPECT_TRUE(line.append(text.data(), text.data() + text.size()));
  return line;
}

// Bytes that never repeat in a short period, so that bytes moved by any
// distance differ from those that stood there.
std::string pattern(std::size_t size) {
  std::string text;
  std::uint32_t state = 1;
  for (std::size_t index = 0; index < size; ++index) {
    state = state * 1103515245 + 12345;
    text += static_cast<char>('a' + (state >> 16) % 26);
  }
  return text;
}

TEST(Line, KeepsItsFirstBytesWhenItOutgrowsItself) {
  const std::string text = pattern(40);
  Line line = line_holding(text.substr(0, 10));
  ASSERT_TRUE(line.append(text.data() + 10, text.data() + text.size()));
  EXPECT_EQ(line.text(), text);
}

struct Moved {
  const char* name;
  std::string text;
  bool aligned;  // the line's end moved to a page boundary first, as a long line's is
};

class LineMove : public testing::TestWithParam<Moved> {};

// The line moved from is left empty and a line of its own: what it is given
// next changes nothing of the line it was moved to.
TEST_P(LineMove, HandsOverTheBytesAndLeavesAnEmptyLine) {
  for (const bool by_assignment : {false, true}) {
    SCOPED_TRACE(by_assignment ? "assigned" : "constructed");
    Line source = line_holding(GetParam().text);
    if (GetParam().aligned) {
      ASSERT_TRUE(source.reserve_more(std::size_t{2} * 4096));
      source.align_end(4096);
    }
    Line target = line_holding(pattern(100));
    if (by_assignment) {
      target = std::move(source);
    } else {
      Line constructed(std::move(source));
      target = std::move(constructed);
    }
    EXPECT_EQ(target.text(), GetParam().text);
    // What a line is once moved from is what this test is about.
    // NOLINTNEXTLINE(bugprone-use-after-move)
    EXPECT_EQ(source.size(), 0u);
    ASSERT_TRUE(source.append("B", "B" + 1));
    EXPECT_EQ(source.text(), "B");
    EXPECT_EQ(target.text(), GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, LineMove,
                         testing::Values(Moved{"Short", "C", false},
                                         Moved{"Long", pattern(100), false},
                                         // Longer than the distance it moves.
                                         Moved{"LongAtAPageBoundary", pattern(5000), true}),
                         [](const testing::TestParamInfo<Moved>& info) { return info.param.name; });

}  // namespace
