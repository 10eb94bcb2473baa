#include "console/line.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t smallest_capacity = 64;

// Bytes before the line's start in its room, and room from its start on.
std::size_t lead(const Line& line) {
  return static_cast<std::size_t>(line.bytes - line.room.start);
}

std::size_t capacity(const Line& line) {
  return line.room.size - lead(line);
}

}  // namespace

Line::Line(Line&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      size(std::exchange(other.size, 0)),
      room(std::exchange(other.room, Room{})) {}

Line& Line::operator=(Line&& other) noexcept {
  if (this != &other) {
    free_room(room);
    bytes = std::exchange(other.bytes, nullptr);
    size = std::exchange(other.size, 0);
    room = std::exchange(other.room, Room{});
  }
  return *this;
}

Line::~Line() {
  free_room(room);
}

bool reserve(Line& line, std::size_t needed) {
  const std::size_t before = lead(line);
  const std::size_t current = capacity(line);
  if (needed <= current) return true;
  std::size_t grown = current + current / 16;
  if (grown < needed) grown = needed;
  if (grown < smallest_capacity) grown = smallest_capacity;
  if (!grow_room(line.room, before + grown)) return false;
  line.bytes = line.room.start + before;
  return true;
}

bool append(Line& line, const char* begin, const char* end) {
  const auto count = static_cast<std::size_t>(end - begin);
  if (count == 0) return true;
  if (!reserve(line, line.size + count)) return false;
  std::memcpy(line.bytes + line.size, begin, count);
  line.size += count;
  return true;
}

void align_end(Line& line, std::size_t alignment) {
  const auto end = reinterpret_cast<std::uintptr_t>(line.bytes + line.size);
  const std::size_t shift = (alignment - end % alignment) % alignment;
  if (shift == 0) return;
  std::memmove(line.bytes + shift, line.bytes, line.size);
  line.bytes += shift;
}

bool assign(Line& line, std::string_view bytes) {
  line.size = 0;
  return append(line, bytes.data(), bytes.data() + bytes.size());
}
