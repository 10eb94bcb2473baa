#include "console/line_end.h"

#include <emmintrin.h>

// The memchr of the C runtime the program links looks at one byte at a time,
// which costs more than reading a long line; every x86-64 processor compares
// 16 bytes at once, for all three stops in one pass.
const char* find_line_end(const char* begin, const char* end) {
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i mark = _mm_set1_epi8(end_mark);
  for (; end - begin >= 16; begin += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, line_feed), _mm_cmpeq_epi8(block, carriage_return)),
        _mm_cmpeq_epi8(block, mark));
    const int found = _mm_movemask_epi8(stops);
    if (found != 0) return begin + __builtin_ctz(static_cast<unsigned>(found));
  }
  for (; begin < end; ++begin) {
    if (*begin == '\n' || *begin == '\r' || *begin == end_mark) return begin;
  }
  return end;
}
