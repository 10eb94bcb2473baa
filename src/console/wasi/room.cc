#include "console/room.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The C library's allocator grows a block in place only into free space
// above it, so realloc would copy a long line again and again and hold it
// twice. A long line's room lies instead at the end of the module's memory,
// beyond the allocator's heap, and grows in place as the memory grows. The
// memory never shrinks: a freed room is kept, and the next long line takes
// it.
namespace {

// The unit the memory grows by, WebAssembly's page, as the C library has it.
constexpr std::uint64_t wasm_page = PAGE_SIZE;
constexpr std::uint64_t largest_memory = std::uint64_t{1} << 32;
// Shorter rooms come from the allocator, which wastes no page on them.
constexpr std::size_t long_room = 128 * 1024;

// The freed long room, whose memory the next one takes.
Room spare;

std::uint64_t memory_end() {
  return static_cast<std::uint64_t>(__builtin_wasm_memory_size(0)) * wasm_page;
}

std::uint64_t address_of(const char* start) {
  return reinterpret_cast<std::uintptr_t>(start);
}

// Whether nothing lies beyond a long room, which can then grow in place.
bool ends_the_memory(const Room& room) {
  return room.reserved > 0 && address_of(room.start) + room.reserved == memory_end();
}

// Grows the memory until `room`, which starts at or below its end, holds
// `size` bytes, the room then reserving all up to the end; false when the
// memory cannot grow so far.
bool reserve_to_the_end(Room& room, std::size_t size) {
  const std::uint64_t end = address_of(room.start) + size;
  if (end > memory_end()) {
    if (end > largest_memory) return false;
    const std::uint64_t pages = (end - memory_end() + wasm_page - 1) / wasm_page;
    if (__builtin_wasm_memory_grow(0, static_cast<std::size_t>(pages)) ==
        static_cast<std::size_t>(-1)) {
      return false;
    }
  }
  room.reserved = static_cast<std::size_t>(memory_end() - address_of(room.start));
  return true;
}

// A new long room of at least `size` bytes: the spare one where it ends the
// memory or is large enough, else new memory at the end.
bool take_long_room(Room& taken, std::size_t size) {
  if (spare.start != nullptr && (ends_the_memory(spare) || spare.reserved >= size)) {
    taken = spare;
    spare = Room{};
  } else {
    const std::uint64_t start = memory_end();
    if (start == largest_memory) return false;
    taken.start = reinterpret_cast<char*>(static_cast<std::uintptr_t>(start));
    taken.reserved = 0;
  }
  if (size > taken.reserved && !reserve_to_the_end(taken, size)) {
    if (taken.reserved > 0) spare = taken;
    return false;
  }
  return true;
}

}  // namespace

bool grow_room(Room& room, std::size_t size) {
  if (room.reserved == 0 && size < long_room) {
    void* grown = std::realloc(room.start, size);
    if (grown == nullptr) return false;
    room.start = static_cast<char*>(grown);
    room.size = size;
    return true;
  }
  if (room.reserved >= size) {
    room.size = size;
    return true;
  }
  // At the memory's end a long room grows in place.
  if (ends_the_memory(room)) {
    if (!reserve_to_the_end(room, size)) return false;
    room.size = size;
    return true;
  }
  // A room from the allocator outgrows it, or one that something now lies
  // beyond moves to the end.
  Room moved;
  if (!take_long_room(moved, size)) return false;
  if (room.start != nullptr) std::memcpy(moved.start, room.start, room.size);
  free_room(room);
  moved.size = size;
  room = moved;
  return true;
}

void free_room(Room& room) {
  if (room.reserved == 0) {
    std::free(room.start);
  } else if (spare.start == nullptr || room.reserved > spare.reserved) {
    // One spare is kept, the larger.
    spare = room;
  }
}
