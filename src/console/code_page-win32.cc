#include "console/code_page-win32.h"

#include <windows.h>

#include <climits>
#include <cstdlib>

#include "console/windows_rules.h"

namespace {

// The code pages whose conversions refuse every flag.
bool takes_no_flags(unsigned code_page) {
  return code_page == 42 || code_page == CP_UTF7 || (code_page >= 50220 && code_page <= 50229) ||
         code_page == 52936 || code_page == 54936 || (code_page >= 57002 && code_page <= 57011);
}

// A block of the C heap, given back at the end of its scope.
struct Block {
  void* bytes;
  ~Block() {
    std::free(bytes);
  }
};

}  // namespace

bool convert_line(Line& line, unsigned console_input_code_page, unsigned ansi_code_page) {
  if (!windows_rules::converts_input(console_input_code_page, ansi_code_page)) return true;
  const unsigned from = console_input_code_page;
  const unsigned to = ansi_code_page;
  bool ascii = true;
  for (const char byte : line.text()) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  // ASCII stays as it is, even where a code page such as UTF-7 would read
  // some of it as an escape.
  if (ascii || line.size() > static_cast<std::size_t>(INT_MAX)) return true;
  const int size = static_cast<int>(line.size());
  // Strict both ways: bytes invalid in `from` fail the conversion instead of
  // vanishing, and a character that `to` lacks becomes its default character
  // instead of a look-alike (a fullwidth C must never turn into the letter C).
  // UTF-8 holds every character exactly. A line that cannot be converted
  // stays as it came.
  const DWORD decode_flags = takes_no_flags(from) ? 0 : MB_ERR_INVALID_CHARS;
  const DWORD encode_flags = takes_no_flags(to) || to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int wide_size =
      MultiByteToWideChar(from, decode_flags, line.text().data(), size, nullptr, 0);
  if (wide_size <= 0) return true;
  const Block wide = {std::malloc(static_cast<std::size_t>(wide_size) * sizeof(wchar_t))};
  if (wide.bytes == nullptr) return false;
  auto* characters = static_cast<wchar_t*>(wide.bytes);
  MultiByteToWideChar(from, decode_flags, line.text().data(), size, characters, wide_size);
  const int converted_size =
      WideCharToMultiByte(to, encode_flags, characters, wide_size, nullptr, 0, nullptr, nullptr);
  if (converted_size <= 0) return true;
  const Block converted = {std::malloc(static_cast<std::size_t>(converted_size))};
  if (converted.bytes == nullptr) return false;
  auto* bytes = static_cast<char*>(converted.bytes);
  WideCharToMultiByte(to, encode_flags, characters, wide_size, bytes, converted_size, nullptr,
                      nullptr);
  return line.assign(std::string_view(bytes, static_cast<std::size_t>(converted_size)));
}
