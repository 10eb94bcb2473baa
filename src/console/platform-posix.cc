#include <elf.h>
#include <errno.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "console/platform.h"

namespace platform {
namespace {

// A POSIX exit status holds 8 bits, and the status must equal the code.
constexpr int largest_read_failure_code = 255;

// A write to a pipe whose reader has gone, or to a file at its size limit,
// must fail like any refused write, with a report, instead of killing the
// process. Done before main runs, so the console is ready at its first
// statement. The interrupt keys keep their default.
[[maybe_unused]] const bool broken_pipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
[[maybe_unused]] const bool file_size_limit_ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

// A read that fails this many times in a row with EINTR, or with EAGAIN
// though the wait says the stream is ready, is a stream that will never give
// anything (a FUSE file system that answers every read so): it fails with
// that error instead of spinning. A real stream is far from it: the program
// handles no signal, so only a stop and resume or a tracer interrupts a read,
// once each time; and a ready non-blocking stream gives bytes, or EAGAIN only
// while another reader of it wins the race for them.
constexpr int most_retries_in_a_row = 1000;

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

// Writes everything or reports false; POSIX may accept a part without fault,
// and a non-blocking stream may have no room for a while.
bool write_all(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    // A write that takes nothing sets no errno: what errno holds is an
    // earlier call's and must not make it look like a wait.
    if (written == 0) return false;
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!wait_until_ready(descriptor, POLLOUT)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The program's own ELF header, where the linker put it: the start of the
// segment that the file's first byte is loaded with.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the linker's own name for it
extern "C" const ElfW(Ehdr) __ehdr_start;

// How far the program's image was moved from its link-time addresses: where
// its ELF header lies, less where the linker laid it out. This holds for a
// static, a static position-independent and a dynamically linked program
// alike; only the last has a PT_PHDR entry to go by.
std::uintptr_t load_bias() {
  const auto header = reinterpret_cast<std::uintptr_t>(&__ehdr_start);
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(header + __ehdr_start.e_phoff);
  for (std::size_t index = 0; index < __ehdr_start.e_phnum; ++index) {
    if (segments[index].p_type == PT_LOAD && segments[index].p_offset == 0) {
      return header - segments[index].p_vaddr;
    }
  }
  return 0;
}

}  // namespace

ReadResult read_input(char* buffer, std::size_t capacity) {
  for (int retries = 0;; ++retries) {
    const ssize_t count = read(STDIN_FILENO, buffer, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    const bool interrupted = errno == EINTR;
    const bool not_ready = errno == EAGAIN || errno == EWOULDBLOCK;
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
  if (close(STDOUT_FILENO) == 0) return true;
  // Linux releases the descriptor even when close is interrupted, and there is
  // nothing to retry; a descriptor that was never open lost nothing.
  return errno == EINTR || errno == EBADF;
}

void write_error(const char* bytes, std::size_t size) {
  write_all(STDERR_FILENO, bytes, size);
}

bool convert_input(Line&) {
  return true;
}

std::size_t page_size() {
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::uint64_t call_location(const void* return_address) {
  // On 32-bit ARM a return address carries in its lowest bit the instruction
  // set it returns to (1 for Thumb), which is no part of the address.
#if defined(__arm__)
  constexpr std::uintptr_t instruction_set_bit = 1;
#else
  constexpr std::uintptr_t instruction_set_bit = 0;
#endif
  const std::uintptr_t address =
      reinterpret_cast<std::uintptr_t>(return_address) & ~instruction_set_bit;
  return address - 1 - load_bias();
}

void end_process(int status) {
  _exit(status);
}

}  // namespace platform
