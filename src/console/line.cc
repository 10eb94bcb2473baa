#include "console/line.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t smallest_capacity = 64;
constexpr std::size_t largest = static_cast<std::size_t>(-1);

}  // namespace

Line::Line(Line&& other) noexcept {
  *this = std::move(other);
}

Line& Line::operator=(Line&& other) noexcept {
  if (this != &other) {
    free_room(room_);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, Room{});
    if (room_.start == nullptr) {
      std::memcpy(own_bytes_, other.own_bytes_, size_);
      bytes_ = own_bytes_;
    } else {
      bytes_ = other.bytes_;
    }
    other.bytes_ = other.own_bytes_;
  }
  return *this;
}

Line::~Line() {
  free_room(room_);
}

bool Line::reserve(std::size_t needed) {
  if (room_.start == nullptr) {
    if (needed <= own_capacity) return true;
    // The first room, which the bytes move to.
    if (!grow_room(room_, needed > smallest_capacity ? needed : smallest_capacity)) return false;
    std::memcpy(room_.start, own_bytes_, size_);
    bytes_ = room_.start;
    return true;
  }
  // Bytes before the line's start in its room, and room from its start on.
  const auto lead = static_cast<std::size_t>(bytes_ - room_.start);
  const std::size_t capacity = room_.size - lead;
  if (needed <= capacity) return true;
  // Sizes are checked as they are summed: with 32 bits a line can come near
  // the largest size there is, and a sum that wrapped would ask for less.
  std::size_t grown = capacity > largest - capacity / 16 ? largest : capacity + capacity / 16;
  if (grown < needed) grown = needed;
  if (grown < smallest_capacity) grown = smallest_capacity;
  if (lead > largest - grown) return false;
  if (!grow_room(room_, lead + grown)) return false;
  bytes_ = room_.start + lead;
  return true;
}

bool Line::append(const char* begin, const char* end) {
  const auto count = static_cast<std::size_t>(end - begin);
  if (count == 0) return true;
  if (!reserve_more(count)) return false;
  std::memcpy(bytes_ + size_, begin, count);
  size_ += count;
  return true;
}

bool Line::assign(std::string_view bytes) {
  size_ = 0;
  return append(bytes.data(), bytes.data() + bytes.size());
}

void Line::align_end(std::size_t alignment) {
  // A power of two, as page sizes are: a mask, where a remainder would need
  // a division routine from outside the C library on 32-bit ARM.
  const auto end = reinterpret_cast<std::uintptr_t>(bytes_ + size_);
  const std::size_t shift = (alignment - (end & (alignment - 1))) & (alignment - 1);
  if (shift == 0) return;
  std::memmove(bytes_ + shift, bytes_, size_);
  bytes_ += shift;
}
