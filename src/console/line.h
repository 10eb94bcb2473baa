// An input line: its bytes, of any length, owned, in a room of its own
// (room.h), so that a long line is written to memory once and never held
// twice.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/room.h"

struct Line {
  char* bytes = nullptr;  // within the room, at or after its start
  std::size_t size = 0;
  Room room;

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
// that the room never exceeds the line by much. These three are false when
// memory runs out, the line unchanged: no exception, so that the program
// needs nothing of the C++ runtime library.
[[nodiscard]] bool reserve(Line& line, std::size_t needed);

[[nodiscard]] bool append(Line& line, const char* begin, const char* end);

// Moves the line's bytes forward within its room, by less than `alignment`,
// so that its end lies on a multiple of `alignment`; needs that much room
// beyond its end.
void align_end(Line& line, std::size_t alignment);

[[nodiscard]] bool assign(Line& line, std::string_view bytes);

inline bool operator==(const Line& line, std::string_view text) {
  return line.text() == text;
}
