#include <cstdlib>

#include "console/room.h"

// The C library's allocator grows the block at the top of the heap in place,
// as the module's memory grows, so a long line, the last block taken, is not
// copied as it grows.
bool grow_room(Room& room, std::size_t size) {
  void* grown = std::realloc(room.start, size);
  if (grown == nullptr) return false;
  room.start = static_cast<char*>(grown);
  room.size = size;
  return true;
}

void free_room(Room& room) {
  std::free(room.start);
}
