// strace, which tests put in front of the program to watch its system calls
// or to change them, and the one reader of the log it writes.
#pragma once

#include <string>
#include <vector>

#include "harness/run.h"

constexpr const char* strace = "/usr/bin/strace";

// One system call of a strace log, as `strace -o LOG` writes it:
//   read(0, "C\n", 65536)                   = 2
//   close(1)                                = -1 EIO (Input/output error) (INJECTED)
//   4321  read(0, 0x4b93e0, 0x10000)        = 0x10000    (with -f, and raw=read)
struct TracedCall {
  std::string process;                 // the process's number, with -f; "" without
  std::string name;                    // "read"
  std::vector<std::string> arguments;  // as strace shows each
  long long result = 0;                // what it returned, -1 for a failure
  bool injected = false;               // strace changed it
  std::string line;                    // the whole line, to show
};

// The calls that the log `trace` holds, in order; the log is then removed.
// Lines that hold no whole call (a signal, an exit, a call unfinished or
// resumed) are left out.
std::vector<TracedCall> traced_calls(const std::string& trace);

// The calls the program makes on a stream, whichever system call makes each.
enum class Call { none, read, write, wait, close };

// Whether `traced` is a call of the kind `call` on `stream`.
bool is_call_on(const TracedCall& traced, Call call, int stream);

// One call that strace changes: the `nth` call of its kind on `stream`,
// made to do `what` (as strace's inject= takes it: "error=EIO", "retval=1"),
// and the `times - 1` calls of its kind after it too, or with `onwards` every
// later call of its kind, whatever its stream.
struct Change {
  Call call = Call::none;
  int stream = 0;
  int nth = 1;
  const char* what = nullptr;
  bool onwards = false;
  int times = 1;
};

// A run under strace with changes made, and the calls of the kinds changed.
struct ChangedRun {
  QuizRun run;
  std::vector<TracedCall> calls;
  bool changed = false;  // every change fell on the call meant
};

// Runs `setup` under strace with each of `changes` made (none where its call
// is Call::none). strace counts the calls of all processes from the first,
// and the loader, a sanitizer or an emulator may make such calls before the
// program's own: so a traced run first counts where each change falls, and
// the run is made again while a change missed its call, as it can under
// qemu, whose own reads of /proc/self/maps vary in number from run to run.
// The program's own calls are the same each time, so a fault misses on
// every attempt.
ChangedRun run_with_changes(const QuizSetup& setup, const std::vector<Change>& changes);
