// The room of a long line on Windows: reserved once and committed as the
// line grows, so that its bytes never move; a commit that fails is out of
// memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/line.h"
#include "console/platform.h"

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

TEST(LongLineRoom, GrowsWithoutMovingOnceOutOfTheHeap) {
  Line line;
  const std::string text = "the start of a long line";
  ASSERT_TRUE(line.append(text.data(), text.data() + text.size()));
  ASSERT_TRUE(line.reserve(2 * mebibyte));
  const char* const start = line.room().start;
  for (std::size_t size = 2 * mebibyte; size <= 256 * mebibyte; size += size / 8) {
    ASSERT_TRUE(line.reserve(size));
    ASSERT_EQ(line.room().start, start) << "moved at " << size;
    // The last byte of the room is committed and holds a write.
    line.room().start[size - 1] = 'x';
  }
  EXPECT_EQ(line.text(), text);
}

TEST(LongLineRoom, ThatCannotBeCommittedIsOutOfMemory) {
  Line line;
  ASSERT_TRUE(line.append("C", "C" + 1));
  ASSERT_TRUE(line.reserve(2 * mebibyte));
  // Far beyond anything a system commits, but within the address space.
  EXPECT_FALSE(line.reserve(std::size_t{1} << 46));
  EXPECT_EQ(line.text(), "C");
  EXPECT_TRUE(line.reserve(3 * mebibyte));
  EXPECT_EQ(line.text(), "C");
}

TEST(LongLineRoom, ShortLinesStayInTheHeap) {
  Line line;
  ASSERT_TRUE(line.append("B", "B" + 1));
  EXPECT_EQ(line.room().reserved, 0u);
  ASSERT_TRUE(line.reserve(mebibyte));
  EXPECT_EQ(line.room().reserved, 0u);
  ASSERT_TRUE(line.reserve(mebibyte + 1));
  EXPECT_NE(line.room().reserved, 0u);
}

}  // namespace
