#include <cstring>
#include <initializer_list>

#include "console/line_end.h"

namespace {

// About a typed answer and its line break, and a cache line.
constexpr std::size_t looked_at_one_by_one = 64;

}  // namespace

// The first bytes are looked at one by one: an answer is a few bytes, and
// under an emulator memchr's vector code costs more to translate than they
// do to scan. Past them, glibc's memchr looks at many bytes at once; each
// search is bounded by the previous hit.
const char* find_line_end(const char* begin, const char* end) {
  const auto size = static_cast<std::size_t>(end - begin);
  const char* const scanned = begin + (size < looked_at_one_by_one ? size : looked_at_one_by_one);
  for (; begin != scanned; ++begin) {
    if (*begin == '\n' || *begin == '\r' || *begin == end_mark) return begin;
  }
  for (const char stop : {'\n', '\r', end_mark}) {
    const void* hit = std::memchr(begin, stop, static_cast<std::size_t>(end - begin));
    if (hit != nullptr) end = static_cast<const char*>(hit);
  }
  return end;
}
