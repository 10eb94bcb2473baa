/*
 * Tells the tests which program they run, how to start it and what kind it is. Environment
 * variables take precedence over the built-in values and are looked up at each call. The kind
 * comes from the first bytes of the program's file, not from its name or runner, and the fixtures
 * skip their tests by it. Functions that return a C string give the reason why a test cannot hold,
 * or null when nothing stands in its way.
 */
#include "harness/program.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// An environment variable's value; `fallback` when it is unset or empty.
std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0' ? fallback : value;
}

}  // namespace

std::string program_under_test() {
  return setting("QUIZ_PROGRAM", QUIZ_BUILT_PROGRAM);
}

std::string addr2line_for_program() {
  return setting("QUIZ_ADDR2LINE", QUIZ_HOST_ADDR2LINE);
}

std::string windows_launcher() {
  return setting("QUIZ_WINDOWS_LAUNCHER", "");
}

std::string windows_path(const std::string& path) {
  // Wine shows the root directory as drive Z:, so `path` must be absolute: "/tmp/a" becomes
  // "Z:\tmp\a".
  std::string windows = "Z:" + path;
  for (char& letter : windows) letter = letter == '/' ? '\\' : letter;
  return windows;
}

std::vector<std::string> quiz_command() {
  std::vector<std::string> command;
  // The runner is split at white space alone. Quotes have no meaning here, so no argument of it
  // can hold a space.
  std::istringstream runner(setting("QUIZ_RUNNER", ""));
  for (std::string word; runner >> word;) command.push_back(word);
  command.push_back(program_under_test());
  return command;
}

bool started_through(const char* runner) {
  // Matches any part of the setting, so "qemu" also finds a runner given with its directory or a
  // longer name.
  return setting("QUIZ_RUNNER", "").find(runner) != std::string::npos;
}

std::string program_file_start(std::size_t size) {
  std::ifstream program(program_under_test(), std::ios::binary);
  std::string bytes(size, '\0');
  program.read(bytes.data(), static_cast<std::streamsize>(size));
  // A file shorter than `size`, or one that cannot be opened, gives fewer bytes or none, so
  // callers must check the length before they index.
  bytes.resize(static_cast<std::size_t>(program.gcount()));
  return bytes;
}

bool program_is_32_bit() {
  constexpr char elf_class_32 = 1;  // EI_CLASS, the fifth byte
  const std::string header = program_file_start(5);
  return header.size() == 5 && header[4] == elf_class_32;
}

bool program_is_posix() {
  // A Windows program begins with "MZ", its DOS header.
  return program_file_start(2) != "MZ" && !program_is_wasm();
}

bool program_is_wasm() {
  // The length is given because the mark begins with a NUL, at which a plain literal would end as
  // an empty string.
  return program_file_start(4) == std::string("\0asm", 4);
}

int read_failure_status(int error) {
  // A native program reports the host's errno unchanged; only a WebAssembly module needs the
  // translation, by which EBADF, 9 on Linux, becomes 8.
  if (!program_is_wasm()) return error;
  // WASI's numbers of the errors the tests give (its errno.h); any other is
  // an input/output error.
  static const std::map<int, int> wasi_numbers = {
      {EPERM, 63},  {EBADF, 8},   {EAGAIN, 6},  {EINTR, 27}, {EIO, 29},
      {EISDIR, 31}, {EINVAL, 28}, {ENOSPC, 51}, {EFBIG, 22}, {ENXIO, 60}};
  const auto found = wasi_numbers.find(error);
  return found == wasi_numbers.end() ? 29 : found->second;
}

const char* closed_streams_cannot_be_given() {
  return program_is_wasm() ? "Node.js opens /dev/null in place of a closed standard stream"
                           : nullptr;
}

void PosixProgramOnly::SetUp() {
  // A WebAssembly module runs on the POSIX streams of its runtime's process.
  if (!program_is_posix() && !program_is_wasm()) {
    GTEST_SKIP() << program_under_test() << " is a Windows program; these runs need a POSIX one";
  }
}

void WindowsProgramOnly::SetUp() {
  if (program_is_posix()) {
    GTEST_SKIP() << program_under_test() << " is a POSIX program; these runs need a Windows one";
  }
}

bool tool_found(const char* tool) {
  // As in a shell, a name with a slash is a path of its own and is not looked up in PATH.
  if (std::strchr(tool, '/') != nullptr) return access(tool, X_OK) == 0;
  std::istringstream path(setting("PATH", "/usr/bin:/bin"));
  for (std::string directory; std::getline(path, directory, ':');) {
    if (access((directory + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool tests_required() {
  const std::string required = setting("QUIZ_REQUIRE_TESTS", "");
  // Only these exact spellings switch it off; "false" or "Off" would count as required.
  return !required.empty() && required != "0" && required != "OFF" && required != "off";
}

bool program_is_static() {
  // Every program here is little-endian; the header's fields are read at the
  // places of its class's layout.
  const std::string file = program_file_start(65536);
  // The size is checked first, so that the class byte can be indexed below.
  if (file.size() < EI_NIDENT || file.compare(0, SELFMAG, ELFMAG) != 0) return false;
  const auto field = [&](std::size_t at, std::size_t size) {
    std::uint64_t value = 0;
    // Goes from the highest byte down: the bytes 34 12 give 0x12, then 0x12 << 8 | 0x34 = 0x1234.
    // A byte beyond what was read counts as 0.
    for (std::size_t byte = size; byte-- > 0;) {
      value =
          value << 8 | static_cast<unsigned char>(at + byte < file.size() ? file[at + byte] : 0);
    }
    return value;
  };
  // The class decides the offsets and the width of the table's position: 8 bytes in a 64-bit file,
  // 4 in a 32-bit one.
  const bool wide = file[EI_CLASS] == ELFCLASS64;
  const std::uint64_t segments =
      wide ? field(offsetof(Elf64_Ehdr, e_phoff), 8) : field(offsetof(Elf32_Ehdr, e_phoff), 4);
  const std::uint64_t size =
      field(wide ? offsetof(Elf64_Ehdr, e_phentsize) : offsetof(Elf32_Ehdr, e_phentsize), 2);
  const std::uint64_t count =
      field(wide ? offsetof(Elf64_Ehdr, e_phnum) : offsetof(Elf32_Ehdr, e_phnum), 2);
  for (std::uint64_t index = 0; index < count; ++index) {
    // The type is the first 4 bytes of a program header in both classes. A PT_INTERP segment names
    // the dynamic loader, so a program without one, a static PIE included, counts as static.
    if (field(segments + index * size, 4) == PT_INTERP) return false;
  }
  return true;
}

const char* memory_is_not_the_programs() {
#ifdef QUIZ_SANITIZED
  return "under the sanitizers, whose allocator places, copies and keeps memory as it likes and "
         "reserves far more address space than a limit allows";
#else
  if (started_through("qemu")) {
    return "under qemu-user, whose own memory grows with the guest's and which reserves the "
           "guest's address space";
  }
  return nullptr;
#endif
}
