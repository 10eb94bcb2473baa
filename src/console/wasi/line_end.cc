#include "console/line_end.h"

#include <wasm_simd128.h>

// The C library's memchr looks at one word at a time, and three searches
// would read a long line three times: one pass compares 16 bytes at once
// with each of the three ends (WebAssembly's SIMD, which browsers have had
// since Chrome 91, Firefox 89 and Safari 16.4).
const char* find_line_end(const char* begin, const char* end) {
  constexpr long lanes = 16;
  const v128_t line_feed = wasm_i8x16_splat('\n');
  const v128_t carriage_return = wasm_i8x16_splat('\r');
  const v128_t mark = wasm_i8x16_splat(end_mark);
  const char* at = begin;
  for (; end - at >= lanes; at += lanes) {
    const v128_t bytes = wasm_v128_load(at);
    const v128_t hits = wasm_v128_or(
        wasm_v128_or(wasm_i8x16_eq(bytes, line_feed), wasm_i8x16_eq(bytes, carriage_return)),
        wasm_i8x16_eq(bytes, mark));
    if (wasm_v128_any_true(hits)) return at + __builtin_ctz(wasm_i8x16_bitmask(hits));
  }
  for (; at < end; ++at) {
    if (*at == '\n' || *at == '\r' || *at == end_mark) return at;
  }
  return end;
}
