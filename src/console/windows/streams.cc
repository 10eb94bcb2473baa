#include <windows.h>

#include "console/os.h"
#include "console/windows/code_page.h"
#include "console/windows_rules.h"

namespace os {
namespace {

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
  for (int failures = 1;; ++failures) {
    // Some consoles leave the error alone after Ctrl-C; a stale one must not
    // make a Ctrl-Z look interrupted.
    SetLastError(ERROR_SUCCESS);
    DWORD count = 0;
    if (ReadFile(streams.input, buffer, wanted, &count, nullptr)) {
      if (!windows_rules::read_was_interrupted(streams.input_is_console, count, GetLastError())) {
        return {count, 0};
      }
      if (failures < most_failures_in_a_row) continue;
      return {0, windows_rules::read_failure_code(windows_rules::error_operation_aborted)};
    }
    const DWORD error = GetLastError();
    if (windows_rules::is_end_of_input(error)) return {0, 0};
    return {0, windows_rules::read_failure_code(error)};
  }
}

bool write_output(const char* bytes, std::size_t size) {
  return write_handle(streams.output, bytes, size);
}

bool close_output() {
  // A handle shared with standard error stays open for a report, and a
  // handle that was never valid lost nothing.
  if (streams.output == streams.error) return true;
  if (CloseHandle(streams.output)) return true;
  return GetLastError() == ERROR_INVALID_HANDLE;
}

void write_error(const char* bytes, std::size_t size) {
  write_handle(streams.error, bytes, size);
}

bool convert_input(Line& line) {
  return convert_line(line, streams.console_input_code_page, streams.ansi_code_page);
}

}  // namespace os
