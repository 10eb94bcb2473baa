// The room of a long line on Windows: reserved once and committed as it
// grows, so that its bytes never move; a commit that fails is out of memory.
#include "console/room.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;
// Rooms beyond the limits that the out-of-memory cases run under.
constexpr std::size_t beyond_the_data_limit = std::size_t{QUIZ_TEST_DATA_LIMIT} * 4;
constexpr std::size_t beyond_the_address_space = std::size_t{QUIZ_TEST_ADDRESS_SPACE_LIMIT} * 2;

// A room that holds `text` at its start, grown to `size`. A room only ever
// grows: each size asked is larger than the last.
Room room_holding(const std::string& text, std::size_t size) {
  Room room;
  EXPECT_TRUE(grow_room(room, text.size()));
  std::memcpy(room.start, text.data(), text.size());
  EXPECT_TRUE(grow_room(room, size));
  return room;
}

TEST(LongLineRoom, GrowsWithoutMovingOnceOutOfTheHeap) {
  const std::string text = "the start of a long line";
  Room room = room_holding(text, 2 * mebibyte);
  const char* const start = room.start;
  for (std::size_t size = 2 * mebibyte + mebibyte / 4; size <= 256 * mebibyte; size += size / 8) {
    ASSERT_TRUE(grow_room(room, size));
    ASSERT_EQ(room.start, start) << "moved at " << size;
    // The last byte of the room is committed and holds a write.
    room.start[size - 1] = 'x';
  }
  EXPECT_EQ(std::string(room.start, text.size()), text);
  free_room(room);
}

// The out-of-memory cases run alone, under limits of the data the process
// may commit and of its address space (in the tests' CMakeLists.txt). A
// room is grown beyond the first in its reservation, or out of the heap
// into a reservation of its own.
TEST(LongLineRoom, ThatCannotBeCommittedIsOutOfMemory) {
  Room short_room = room_holding("C", 1024);
  const Room short_before = short_room;
  EXPECT_FALSE(grow_room(short_room, beyond_the_data_limit));
  EXPECT_EQ(short_room.start, short_before.start);
  EXPECT_EQ(short_room.reserved, 0u);
  EXPECT_EQ(short_room.start[0], 'C');
  free_room(short_room);
  Room room = room_holding("C", 2 * mebibyte);
  const Room before = room;
  EXPECT_FALSE(grow_room(room, beyond_the_data_limit));
  EXPECT_EQ(room.start, before.start);
  EXPECT_EQ(room.size, before.size);
  EXPECT_EQ(room.start[0], 'C');
  EXPECT_TRUE(grow_room(room, 3 * mebibyte));
  EXPECT_EQ(room.start[0], 'C');
  free_room(room);
}

// A room that outgrows its reservation and cannot have another one even
// of the size it needs, as in an address space that is full.
TEST(LongLineRoom, ThatCannotBeReservedIsOutOfMemory) {
  Room room = room_holding("C", 2 * mebibyte);
  const Room before = room;
  EXPECT_FALSE(grow_room(room, beyond_the_address_space));
  EXPECT_EQ(room.start, before.start);
  EXPECT_EQ(room.size, before.size);
  EXPECT_EQ(room.reserved, before.reserved);
  EXPECT_EQ(room.start[0], 'C');
  free_room(room);
}

TEST(LongLineRoom, ShortLinesStayInTheHeap) {
  Room room = room_holding("B", mebibyte);
  EXPECT_EQ(room.reserved, 0u);
  ASSERT_TRUE(grow_room(room, mebibyte + 1));
  EXPECT_NE(room.reserved, 0u);
  free_room(room);
}

}  // namespace
