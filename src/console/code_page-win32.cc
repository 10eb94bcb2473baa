#include "console/code_page-win32.h"

#include <windows.h>

#include <climits>
#include <new>

#include "console/windows_rules.h"

namespace {

// The code pages whose conversions refuse every flag.
bool takes_no_flags(unsigned code_page) {
  return code_page == 42 || code_page == CP_UTF7 || (code_page >= 50220 && code_page <= 50229) ||
         code_page == 52936 || code_page == 54936 || (code_page >= 57002 && code_page <= 57011);
}

}  // namespace

std::string convert_code_page(std::string_view line, unsigned from, unsigned to) {
  bool ascii = true;
  for (const char byte : line) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  // ASCII stays as it is, even where a code page such as UTF-7 would read
  // some of it as an escape.
  if (ascii || line.size() > static_cast<std::size_t>(INT_MAX)) return std::string(line);
  const int size = static_cast<int>(line.size());
  // Strict both ways: bytes invalid in `from` fail the conversion instead of
  // vanishing, and a character that `to` lacks becomes its default character
  // instead of a look-alike (a fullwidth C must never turn into the letter C).
  // UTF-8 holds every character exactly.
  const DWORD decode_flags = takes_no_flags(from) ? 0 : MB_ERR_INVALID_CHARS;
  const DWORD encode_flags = takes_no_flags(to) || to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int wide_size = MultiByteToWideChar(from, decode_flags, line.data(), size, nullptr, 0);
  if (wide_size <= 0) return std::string(line);
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(from, decode_flags, line.data(), size, wide.data(), wide_size);
  const int converted_size =
      WideCharToMultiByte(to, encode_flags, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (converted_size <= 0) return std::string(line);
  std::string converted(static_cast<std::size_t>(converted_size), '\0');
  WideCharToMultiByte(to, encode_flags, wide.data(), wide_size, converted.data(), converted_size,
                      nullptr, nullptr);
  return converted;
}

bool convert_line(Line& line, unsigned console_input_code_page, unsigned ansi_code_page) {
  if (!windows_rules::converts_input(console_input_code_page, ansi_code_page)) return true;
  // The conversion's strings come from the C++ library, which the Windows
  // program links in whole; its exception is this function's out of memory.
  try {
    return assign(line, convert_code_page(line.text(), console_input_code_page, ansi_code_page));
  } catch (const std::bad_alloc&) {
    return false;
  }
}
