// The line rules worked out a byte at a time, independently of the console
// layer: what reads are asked, which bytes make a line, where a line break
// ends and where the end mark stops everything. Each step of the script is
// one block, so a script whose steps fit the program's buffer also gives the
// exact number of reads the program must ask.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scripted/os.h"

namespace reference {

constexpr char end_mark = 26;

struct Input {
  const std::vector<scripted::Read>& script;
  std::size_t reads_asked = 0;
  std::string block;
  std::size_t next = 0;
  bool line_feed_may_follow = false;  // the last line ended at a CR with nothing after it
};

inline bool is_empty(const Input& input) {
  return input.next == input.block.size();
}

inline char next_byte(const Input& input) {
  return input.block[input.next];
}

// Asks the stream for the next block; false when it brings nothing. The
// first byte to arrive after a line that ended at a CR with nothing after it
// is skipped if it is an LF, and asked again for if it was all.
inline bool refill(Input& input) {
  for (;;) {
    const std::size_t step = input.reads_asked++;
    input.block = step < input.script.size() ? input.script[step].bytes : "";
    input.next = 0;
    if (input.block.empty()) return false;
    if (!input.line_feed_may_follow) return true;
    input.line_feed_may_follow = false;
    if (input.block[0] != '\n') return true;
    input.next = 1;
    if (input.block.size() > 1) return true;
  }
}

inline void skip_line(Input& input) {
  if (is_empty(input) && !refill(input)) return;
  if (next_byte(input) == end_mark) return;
  for (;;) {
    const char taken = input.block[input.next++];
    if (taken == '\n') return;
    if (taken == '\r' && is_empty(input)) {
      input.line_feed_may_follow = true;
      return;
    }
    if (is_empty(input) && !refill(input)) return;
    if (next_byte(input) == end_mark) return;
    if (taken == '\r') {
      if (next_byte(input) == '\n') ++input.next;
      return;
    }
  }
}

inline std::string read_line(Input& input) {
  std::string line;
  if (is_empty(input)) refill(input);
  for (;;) {
    if (is_empty(input) && !refill(input)) break;
    while (!is_empty(input) && next_byte(input) != '\n' && next_byte(input) != '\r' &&
           next_byte(input) != end_mark) {
      line += input.block[input.next++];
    }
    if (!is_empty(input)) break;
  }
  skip_line(input);
  return line;
}

}  // namespace reference
