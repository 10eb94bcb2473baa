#include <windows.h>

#include <climits>

#include "console/code_page-win32.h"
#include "console/platform.h"

namespace platform {
namespace {

// The build links the program at this base; addresses relative to it are what
// the cross toolchain's addr2line reads, wherever the loader put the image.
constexpr std::uint64_t preferred_image_base = 0x140000000;

// Codes that no error number maps to keep a failure from reading as success.
constexpr int unmapped_failure_code = 65535;

struct Streams {
  HANDLE input;
  HANDLE output;
  HANDLE error;
  UINT console_input_code_page;  // 0 when the process has no console
  UINT ansi_code_page;
};

// Taken once, before main runs, so the console is ready at its first statement.
const Streams streams = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                         GetStdHandle(STD_ERROR_HANDLE), GetConsoleCP(), GetACP()};

int read_failure_code(DWORD error) {
  if (error >= 19 && error <= 31) return static_cast<int>(error - 19 + 150);
  if (error == 32 || error == 145 || error == 183) return 5;
  if (error == 112) return 101;
  if (error == 206) return 3;
  const int low_bits = static_cast<int>(error & 0xFFFF);
  return low_bits != 0 ? low_bits : unmapped_failure_code;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// Consoles in these code pages count characters, not bytes, in what they
// report as written, so a short count there is no failure.
bool counts_characters(HANDLE handle) {
  if (!is_console(handle)) return false;
  switch (GetConsoleOutputCP()) {
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
    case 65001:
      return true;
    default:
      return false;
  }
}

bool write_handle(HANDLE handle, const char* bytes, std::size_t size) {
  while (size > 0) {
    const DWORD part = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, bytes, part, &written, nullptr)) return false;
    if (written < part) return counts_characters(handle);
    bytes += part;
    size -= part;
  }
  return true;
}

}  // namespace

ReadResult read_input(char* buffer, std::size_t capacity) {
  const DWORD wanted = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  DWORD count = 0;
  if (ReadFile(streams.input, buffer, wanted, &count, nullptr)) return {count, 0};
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) return {0, 0};
  return {0, read_failure_code(error)};
}

bool write_output(const char* bytes, std::size_t size) {
  return write_handle(streams.output, bytes, size);
}

void write_error(const char* bytes, std::size_t size) {
  write_handle(streams.error, bytes, size);
}

std::string convert_input(std::string line) {
  if (streams.console_input_code_page == 0 ||
      streams.console_input_code_page == streams.ansi_code_page) {
    return line;
  }
  return convert_code_page(line, streams.console_input_code_page, streams.ansi_code_page);
}

std::uint64_t link_time_address(const void* code_address) {
  const auto image_base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return reinterpret_cast<std::uintptr_t>(code_address) - image_base + preferred_image_base;
}

void end_process(int status) {
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace platform

std::string convert_code_page(const std::string& line, unsigned from, unsigned to) {
  bool ascii = true;
  for (const char byte : line) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  // ASCII stays as it is, even where a code page such as UTF-7 would read
  // some of it as an escape.
  if (ascii || line.size() > static_cast<std::size_t>(INT_MAX)) return line;
  const int size = static_cast<int>(line.size());
  const int wide_size = MultiByteToWideChar(from, 0, line.data(), size, nullptr, 0);
  if (wide_size <= 0) return line;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(from, 0, line.data(), size, wide.data(), wide_size);
  const int converted_size =
      WideCharToMultiByte(to, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (converted_size <= 0) return line;
  std::string converted(static_cast<std::size_t>(converted_size), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wide_size, converted.data(), converted_size, nullptr,
                      nullptr);
  return converted;
}
