// An input line: its bytes, of any length, owned. Its storage grows with
// realloc, which on Linux moves a large block by remapping its pages instead
// of copying them, so a long line is written to memory once and never held
// twice.
#pragma once

#include <cstddef>
#include <string_view>

struct Line {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;  // room from `bytes` on
  std::size_t lead = 0;      // room before `bytes` in the same allocation

  Line() = default;
  Line(Line&& other) noexcept;
  Line& operator=(Line&& other) noexcept;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  std::string_view text() const {
    return {bytes, size};
  }
};

// Makes room for at least `needed` bytes, growing by a sixteenth at least, so
// that the room never exceeds the line by much; throws std::bad_alloc when
// memory runs out.
void reserve(Line& line, std::size_t needed);

void append(Line& line, const char* begin, const char* end);

// Moves the line's bytes forward within its room, by less than `alignment`,
// so that its end lies on a multiple of `alignment`; needs that much room
// beyond its end.
void align_end(Line& line, std::size_t alignment);

void assign(Line& line, std::string_view bytes);

inline bool operator==(const Line& line, std::string_view text) {
  return line.text() == text;
}
