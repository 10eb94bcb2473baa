#include <windows.h>

#include <climits>

#include "console/code_page-win32.h"
#include "console/platform.h"
#include "console/windows_rules.h"

namespace platform {
namespace {

// The build links the program at this base; addresses relative to it are what
// the cross toolchain's addr2line reads, wherever the loader put the image.
constexpr std::uint64_t preferred_image_base = QUIZ_IMAGE_BASE;

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

struct Streams {
  HANDLE input;
  HANDLE output;
  HANDLE error;
  bool input_is_console;
  UINT console_input_code_page;  // 0 when the process has no console
  UINT ansi_code_page;
};

// Taken once, before main runs, so the console is ready at its first statement.
const Streams streams = {GetStdHandle(STD_INPUT_HANDLE),
                         GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE),
                         is_console(GetStdHandle(STD_INPUT_HANDLE)),
                         GetConsoleCP(),
                         GetACP()};

bool write_handle(HANDLE handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD part = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, part, &written, nullptr)) return false;
    if (written < part && !windows_rules::write_is_complete(is_console(handle),
                                                            GetConsoleOutputCP(), part, written)) {
      return false;
    }
    bytes += part;
    size -= part;
  }
  return true;
}

}  // namespace

ReadResult read_input(char* buffer, std::size_t capacity) {
  const DWORD wanted = windows_rules::read_request_size(streams.input_is_console, capacity);
  for (;;) {
    // Some consoles leave the error alone after Ctrl-C; a stale one must not
    // make a Ctrl-Z look interrupted.
    SetLastError(ERROR_SUCCESS);
    DWORD count = 0;
    if (ReadFile(streams.input, buffer, wanted, &count, nullptr)) {
      if (windows_rules::read_was_interrupted(streams.input_is_console, count, GetLastError())) {
        continue;
      }
      return {count, 0};
    }
    const DWORD error = GetLastError();
    if (windows_rules::is_end_of_input(error)) return {0, 0};
    return {0, windows_rules::read_failure_code(error)};
  }
}

bool write_output(const char* bytes, std::size_t size) {
  return write_handle(streams.output, bytes, size);
}

void write_error(const char* bytes, std::size_t size) {
  write_handle(streams.error, bytes, size);
}

void convert_input(Line& line) {
  if (!windows_rules::converts_input(streams.console_input_code_page, streams.ansi_code_page)) {
    return;
  }
  assign(line,
         convert_code_page(line.text(), streams.console_input_code_page, streams.ansi_code_page));
}

std::uint64_t link_time_address(const void* code_address) {
  const auto image_base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return reinterpret_cast<std::uintptr_t>(code_address) - image_base + preferred_image_base;
}

void end_process(int status) {
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform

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
