// An input line: its bytes, of any length, owned. A line of a few bytes, as
// an answer of one letter is, lies in the line itself; a longer one in a room
// of its own (room.h), so that a long line is written to memory once and
// never held twice. Where the bytes lie is the line's own bookkeeping.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/room.h"

class Line {
 public:
  Line() = default;
  Line(Line&& other) noexcept;
  Line& operator=(Line&& other) noexcept;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  ~Line();

  std::string_view text() const {
    return {bytes_, size_};
  }
  std::size_t size() const {
    return size_;
  }

  // Makes room for at least `needed` bytes, growing by a sixteenth at least,
  // so that the room never exceeds the line by much; reserve_more() for
  // `more` bytes beyond the line's own, false too where that sum would not
  // fit in a size (with 32 bits). These are false when memory runs out, the
  // line unchanged: no exception, so that the program needs nothing of the
  // C++ runtime library.
  [[nodiscard]] bool reserve(std::size_t needed);
  [[nodiscard]] bool reserve_more(std::size_t more) {
    return more <= static_cast<std::size_t>(-1) - size_ && reserve(size_ + more);
  }
  [[nodiscard]] bool append(const char* begin, const char* end);
  [[nodiscard]] bool assign(std::string_view bytes);

  // Moves the bytes forward within the room, by less than `alignment` (a
  // power of two), so that the line's end lies on a multiple of it; needs
  // that much room beyond its end.
  void align_end(std::size_t alignment);

  // Where the next byte of the line goes, with room for what reserve() asked;
  // bytes written there join the line through grow_into_room().
  char* end() {
    return bytes_ + size_;
  }
  void grow_into_room(std::size_t count) {
    size_ += count;
  }

  // The line's bytes, to be rewritten in place within what reserve() asked
  // for; set_size() then says how many of them the line holds.
  char* data() {
    return bytes_;
  }
  void set_size(std::size_t size) {
    size_ = size;
  }

 private:
  // Enough for any answer that can be right, and for most that are wrong.
  static constexpr std::size_t own_capacity = 16;

  char* bytes_ = own_bytes_;  // in own_bytes_ while there is no room; else within the room
  std::size_t size_ = 0;
  Room room_;
  char own_bytes_[own_capacity];
};

inline bool operator==(const Line& line, std::string_view text) {
  return line.text() == text;
}
