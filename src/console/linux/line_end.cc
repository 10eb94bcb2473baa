#include "console/line_end.h"

#include <cstring>
#include <initializer_list>

// glibc's memchr looks at many bytes at once. Each search is bounded by the
// previous hit, so a short line costs little.
const char* find_line_end(const char* begin, const char* end) {
  for (const char stop : {'\n', '\r', end_mark}) {
    const void* hit = std::memchr(begin, stop, static_cast<std::size_t>(end - begin));
    if (hit != nullptr) end = static_cast<const char*>(hit);
  }
  return end;
}
