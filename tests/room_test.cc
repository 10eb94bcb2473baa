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
  ASSERT_TRUE(append(line, text.data(), text.data() + text.size()));
  ASSERT_TRUE(reserve(line, 2 * mebibyte));
  const char* const start = line.bytes;
  for (std::size_t size = 2 * mebibyte; size <= 256 * mebibyte; size += size / 8) {
    ASSERT_TRUE(reserve(line, size));
    ASSERT_EQ(line.bytes, start) << "moved at " << size;
    // The last byte of the room is committed and holds a write.
    line.bytes[size - 1] = 'x';
  }
  EXPECT_EQ(line.text(), text);
}

TEST(LongLineRoom, ThatCannotBeCommittedIsOutOfMemory) {
  Line line;
  ASSERT_TRUE(append(line, "C", "C" + 1));
  ASSERT_TRUE(reserve(line, 2 * mebibyte));
  // Far beyond anything a system commits, but within the address space.
  EXPECT_FALSE(reserve(line, std::size_t{1} << 46));
  EXPECT_EQ(line.text(), "C");
  EXPECT_TRUE(reserve(line, 3 * mebibyte));
  EXPECT_EQ(line.text(), "C");
}

TEST(LongLineRoom, ShortLinesStayInTheHeap) {
  Line line;
  ASSERT_TRUE(append(line, "B", "B" + 1));
  EXPECT_EQ(line.room.reserved, 0u);
  ASSERT_TRUE(reserve(line, mebibyte));
  EXPECT_EQ(line.room.reserved, 0u);
  ASSERT_TRUE(reserve(line, mebibyte + 1));
  EXPECT_NE(line.room.reserved, 0u);
}

}  // namespace
