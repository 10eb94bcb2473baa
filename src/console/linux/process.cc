#include <elf.h>
#include <link.h>
#include <signal.h>
#include <unistd.h>

#include "console/os.h"

namespace os {
namespace {

// A write to a pipe whose reader has gone, or to a file at its size limit,
// must fail like any refused write, with a report, instead of killing the
// process. Done before main runs, so the console is ready at its first
// statement. The interrupt keys keep their default.
[[maybe_unused]] const bool broken_pipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
[[maybe_unused]] const bool file_size_limit_ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;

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

}  // namespace os
