#include <malloc.h>

#include <cstdlib>

#include "console/room.h"

namespace {

// A long line lives in a mapping of its own, which realloc grows by
// remapping its pages. A fixed threshold keeps glibc from raising it after a
// long line is freed and then growing the next one in the heap, where
// growing means copying and holding the line twice. It is fixed when the
// first room grows past it, before any such mapping is freed, so that a run
// of short answers never runs that code (under an emulator every piece of
// code run costs its translation).
constexpr int mapping_threshold = 128 * 1024;
bool threshold_fixed = false;

}  // namespace

bool grow_room(Room& room, std::size_t size) {
  if (!threshold_fixed && size >= static_cast<std::size_t>(mapping_threshold)) {
    threshold_fixed = mallopt(M_MMAP_THRESHOLD, mapping_threshold) == 1;
  }
  void* grown = std::realloc(room.start, size);
  if (grown == nullptr) return false;
  room.start = static_cast<char*>(grown);
  room.size = size;
  return true;
}

void free_room(Room& room) {
  std::free(room.start);
}
