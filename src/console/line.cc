#include "console/line.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::size_t smallest_capacity = 64;

}  // namespace

Line::Line(Line&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)),
      size(std::exchange(other.size, 0)),
      capacity(std::exchange(other.capacity, 0)),
      lead(std::exchange(other.lead, 0)) {}

Line& Line::operator=(Line&& other) noexcept {
  if (this != &other) {
    std::free(bytes - lead);
    bytes = std::exchange(other.bytes, nullptr);
    size = std::exchange(other.size, 0);
    capacity = std::exchange(other.capacity, 0);
    lead = std::exchange(other.lead, 0);
  }
  return *this;
}

Line::~Line() {
  std::free(bytes - lead);
}

void reserve(Line& line, std::size_t needed) {
  if (needed <= line.capacity) return;
  std::size_t capacity = line.capacity + line.capacity / 16;
  if (capacity < needed) capacity = needed;
  if (capacity < smallest_capacity) capacity = smallest_capacity;
  void* grown = std::realloc(line.bytes - line.lead, line.lead + capacity);
  if (grown == nullptr) throw std::bad_alloc();
  line.bytes = static_cast<char*>(grown) + line.lead;
  line.capacity = capacity;
}

void append(Line& line, const char* begin, const char* end) {
  const auto count = static_cast<std::size_t>(end - begin);
  if (count == 0) return;
  reserve(line, line.size + count);
  std::memcpy(line.bytes + line.size, begin, count);
  line.size += count;
}

void align_end(Line& line, std::size_t alignment) {
  const auto end = reinterpret_cast<std::uintptr_t>(line.bytes + line.size);
  const std::size_t shift = (alignment - end % alignment) % alignment;
  if (shift == 0) return;
  std::memmove(line.bytes + shift, line.bytes, line.size);
  line.bytes += shift;
  line.lead += shift;
  line.capacity -= shift;
}

void assign(Line& line, std::string_view bytes) {
  line.size = 0;
  append(line, bytes.data(), bytes.data() + bytes.size());
}
