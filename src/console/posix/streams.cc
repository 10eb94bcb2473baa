// The standard streams through the POSIX calls that glibc and, for the
// WebAssembly module, wasi-libc both give.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "console/os.h"

namespace os {
namespace {

// A POSIX exit status holds 8 bits, and the status must equal the code
// (WASI's error numbers, 1 to 76, all fit).
constexpr int largest_read_failure_code = 255;

int read_failure_code(int error) {
  return error >= 1 && error <= largest_read_failure_code ? error : largest_read_failure_code;
}

// A failure that a real stream gives only for a while: a signal (the program
// handles none, so only a stop and resume or a tracer) or a non-blocking
// stream with nothing to give or no room yet.
bool is_passing(int error) {
  return error == EINTR || error == EAGAIN || error == EWOULDBLOCK;
}

// For a non-blocking stream that has nothing to give or no room yet. False,
// with errno set, when the wait itself fails, or is interrupted too often in
// a row: retrying would spin.
bool wait_until_ready(int descriptor, short events) {
  pollfd stream = {descriptor, events, 0};
  for (int failures = 1;; ++failures) {
    if (poll(&stream, 1, -1) >= 0) return true;
    if (errno != EINTR || failures == most_failures_in_a_row) return false;
  }
}

// Writes everything or reports false; POSIX may accept a part without fault,
// and a non-blocking stream may have no room for a while.
bool write_all(int descriptor, const char* bytes, std::size_t size) {
  int failures = 0;
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    // A write that takes nothing sets no errno: what errno holds is an
    // earlier call's and must not make it look like a wait.
    if (written == 0) return false;
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
      failures = 0;
      continue;
    }
    if (!is_passing(errno) || ++failures == most_failures_in_a_row) return false;
    if (errno != EINTR && !wait_until_ready(descriptor, POLLOUT)) return false;
  }
  return true;
}

}  // namespace

ReadResult read_input(char* buffer, std::size_t capacity) {
  for (int failures = 1;; ++failures) {
    const ssize_t count = read(STDIN_FILENO, buffer, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    if (!is_passing(errno) || failures == most_failures_in_a_row) {
      return {0, read_failure_code(errno)};
    }
    if (errno != EINTR && !wait_until_ready(STDIN_FILENO, POLLIN)) {
      return {0, read_failure_code(errno)};
    }
  }
}

bool write_output(const char* bytes, std::size_t size) {
  return write_all(STDOUT_FILENO, bytes, size);
}

bool close_output() {
  if (close(STDOUT_FILENO) == 0) return true;
  // Linux releases the descriptor even when close is interrupted, and there is
  // nothing to retry; a descriptor that was never open lost nothing.
  return errno == EINTR || errno == EBADF;
}

void write_error(const char* bytes, std::size_t size) {
  write_all(STDERR_FILENO, bytes, size);
}

}  // namespace os
