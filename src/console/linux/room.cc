#include "console/room.h"

#include <malloc.h>

#include <cstdlib>

namespace {

// A long line lives in a mapping of its own, which realloc grows by
// remapping its pages. A fixed threshold keeps glibc from raising it after a
// long line is freed and then growing the next one in the heap, where
// growing means copying and holding the line twice. Fixed before main runs,
// before any mapping is freed.
constexpr int mapping_threshold = 128 * 1024;
[[maybe_unused]] const bool threshold_fixed = mallopt(M_MMAP_THRESHOLD, mapping_threshold) == 1;

}  // namespace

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
