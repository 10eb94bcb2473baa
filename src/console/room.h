// Memory for a line's bytes. Each system's room.cc gives it: on Linux a
// block of the C heap, which realloc grows by remapping its pages; on
// Windows, beyond a short line, address space reserved once and committed as
// the line grows; in WebAssembly the end of the module's memory. Either way a
// long line is never copied as it grows.
#pragma once

#include <cstddef>

struct Room {
  char* start = nullptr;
  std::size_t size = 0;      // bytes usable from `start`
  std::size_t reserved = 0;  // address space held from `start` to grow in place; 0 for none
};

// Grows `room` to at least `size` bytes, keeping the bytes it holds; false
// when memory runs out, the room unchanged.
bool grow_room(Room& room, std::size_t size);

// Gives back a room's memory; an empty room has none.
void free_room(Room& room);
