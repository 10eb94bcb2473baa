// The program under test, named when the tests run, so that one build of them
// serves every program: this build's, the Windows one under wine, an ARM one
// under qemu, a released or an installed one. From the environment
// (tools/test-program sets it from the program's platform):
//   QUIZ_PROGRAM    the program; this build's own when unset
//   QUIZ_RUNNER     what starts it, words split by spaces (tools/wine,
//                   "qemu-aarch64"); none when unset
//   QUIZ_ADDR2LINE  the addr2line of its toolchain, beside which stand its
//                   objdump, readelf and nm; the host's when unset
//   QUIZ_WINDOWS_LAUNCHER  for a Windows program, the Windows test launcher
// Also what a test needs around it: the tools it runs, and the skips for
// what a runner cannot show.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

std::string program_under_test();
std::string addr2line_for_program();
std::string windows_launcher();

// `path`, absolute on this system, as a Windows program under wine names it.
std::string windows_path(const std::string& path);

// The command that starts the program under test, as argv: the runner's
// words, then the program.
std::vector<std::string> quiz_command();

// Whether the program is started through `runner` ("wine", "qemu"), which
// some tests must allow for.
bool started_through(const char* runner);

// The first `size` bytes of the program under test's file, fewer when it is
// shorter: its header, which says what kind of program it is.
std::string program_file_start(std::size_t size);

// Whether the program under test is a 32-bit ELF program, from its header.
bool program_is_32_bit();

// Whether the program under test is a POSIX program, not a Windows one,
// from the first bytes of its file.
bool program_is_posix();

// Whether the program under test is a WebAssembly module, from its magic
// number: run under tools/wasi, reporting WASI's error numbers, its locations
// code offsets in the module.
bool program_is_wasm();

// The exit status of a read that fails with the host's `error` (EIO): the
// error number itself, or WASI's number for it, which a module's runtime
// gives it.
int read_failure_status(int error);

// Why the program's standard streams cannot be closed when it starts, or
// null where they can: Node.js opens /dev/null in place of a closed one.
const char* closed_streams_cannot_be_given();

// Whether the program under test is a statically linked ELF program, which
// has no interpreter (PT_INTERP) to load it.
bool program_is_static();

// Skips every test of a file that watches what only a POSIX program does
// (its system calls, signals and limits) when the program is a Windows one.
class PosixProgramOnly : public testing::Environment {
 public:
  void SetUp() override;
};

// The same for the runs that watch what only a Windows program does.
class WindowsProgramOnly : public testing::Environment {
 public:
  void SetUp() override;
};

// Why the program's own memory cannot be measured or limited here, or null
// where it can: the sanitizers' allocator places, copies and keeps memory as
// it likes and reserves far more address space than a limit allows, and
// qemu-user's own memory grows with the guest's and reserves the guest's
// address space.
const char* memory_is_not_the_programs();

// Skips the test that calls it where the program's memory is not its own.
#define QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS()                                              \
  do {                                                                                         \
    if (memory_is_not_the_programs() != nullptr) GTEST_SKIP() << memory_is_not_the_programs(); \
  } while (false)

// Whether `tool`, a path or a command on PATH, can be run.
bool tool_found(const char* tool);

// Whether every test must run (QUIZ_REQUIRE_TESTS set in the environment, as
// tools/test sets it): a missing tool then fails the test that needs it.
bool tests_required();

// Skips the calling test when `present` is false, or fails it when every
// test must run; either way saying what is `missing`.
#define QUIZ_NEED(present, missing)              \
  do {                                           \
    if (!(present)) {                            \
      if (tests_required()) FAIL() << (missing); \
      GTEST_SKIP() << (missing);                 \
    }                                            \
  } while (false)

// The same for a tool that a test needs, named with its Debian package.
#define QUIZ_NEED_TOOL(tool, package) \
  QUIZ_NEED(tool_found(tool), std::string(tool) + " is missing (Debian: " + (package) + ")")
