#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include "console/platform.h"

namespace platform {
namespace {

// WASI's error numbers run from 1 to 76, each its own exit status.
constexpr int largest_read_failure_code = 255;

// A read that fails this many times in a row with EINTR, or with EAGAIN
// though the wait says the stream is ready, is a stream that will never give
// anything: it fails with that error instead of spinning.
constexpr int most_retries_in_a_row = 1000;

// The memory a WebAssembly module grows by, and the unit the host counts.
constexpr std::size_t wasm_page_size = 64 * 1024;

int read_failure_code(int error) {
  return error >= 1 && error <= largest_read_failure_code ? error : largest_read_failure_code;
}

// For a non-blocking stream that has nothing to give or no room yet. False,
// with errno set, when the wait itself fails: retrying would spin.
bool wait_until_ready(int descriptor, short events) {
  pollfd stream = {descriptor, events, 0};
  for (;;) {
    if (poll(&stream, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

// Writes everything or reports false: a runtime may accept a part, and a
// non-blocking stream may have no room for a while.
bool write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    // A write that takes nothing sets no errno.
    if (written == 0) return false;
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN || !wait_until_ready(descriptor, POLLOUT)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The host's answer for where the module's main called the console
// operation that failed: that call instruction's offset in the module's code
// section, which the module's debug information places; 0 where the host
// cannot read its stack.
extern "C" __attribute__((import_module("quiz_host"), import_name("call_location"))) std::uint64_t
host_call_location();

ReadResult read_input(char* buffer, std::size_t capacity) {
  for (int retries = 0;; ++retries) {
    const ssize_t count = read(STDIN_FILENO, buffer, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    const bool interrupted = errno == EINTR;
    const bool not_ready = errno == EAGAIN;
    if ((!interrupted && !not_ready) || retries == most_retries_in_a_row) {
      return {0, read_failure_code(errno)};
    }
    if (not_ready && !wait_until_ready(STDIN_FILENO, POLLIN)) return {0, read_failure_code(errno)};
  }
}

bool write_output(const char* bytes, std::size_t size) {
  return write_all(STDOUT_FILENO, bytes, size);
}

bool close_output() {
  // A stream that was never open lost nothing.
  return close(STDOUT_FILENO) == 0 || errno == EBADF;
}

void write_error(const char* bytes, std::size_t size) {
  write_all(STDERR_FILENO, bytes, size);
}

bool convert_input(Line&) {
  return true;
}

std::size_t page_size() {
  return wasm_page_size;
}

std::uint64_t call_location(const void*) {
  return host_call_location();
}

void end_process(int status) {
  _Exit(status);
}

}  // namespace platform
