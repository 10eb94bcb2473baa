// Runs the real quiz program as a user would, with its standard streams
// attached to files, pipes, sockets, a pseudo-terminal, closed descriptors
// or a full device: the one way every test starts a program and waits for it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// How long a test waits for anything the program should do (show output,
// read, wait, end) before it counts as never coming: far beyond what a run
// needs on a loaded machine, or under wine or qemu.
constexpr std::chrono::seconds wait_limit{120};

// The time at which a wait gives up: `wait_limit` from when it is made.
struct Deadline {
  std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now() + wait_limit;

  bool passed() const {
    return std::chrono::steady_clock::now() >= at;
  }
  // What is left, for poll: 0 once passed.
  int left_ms() const;
};

// Checks `holds()` every `interval` until it is true, or false once the
// deadline has passed.
template <typename Condition>
bool wait_until(Condition holds, Deadline deadline = {},
                std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
  for (;;) {
    if (holds()) return true;
    if (deadline.passed()) return false;
    std::this_thread::sleep_for(interval);
  }
}

enum class InputKind {
  scratch_file,   // a regular file holding `input`, removed after the run
  pipe,           // a pipe fed `input_pieces` one at a time, then closed
  socket,         // a stream socket fed like the pipe
  closed,         // descriptor 0 closed
  directory,      // a directory opened for reading
  existing_file,  // the file `input_path`, as it is
  terminal,       // a pseudo-terminal, the program's controlling terminal
};

enum class OutputKind {
  pipe,                 // a pipe read to its end
  socket,               // a stream socket read to its end
  file,                 // a regular file, read back after the run
  full_device,          // /dev/full
  closed,               // descriptor 1 closed
  pipe_without_reader,  // a pipe whose read end is already closed
  terminal,             // the pseudo-terminal of a terminal input
};

enum class ErrorKind {
  pipe,         // a pipe read to its end
  closed,       // descriptor 2 closed
  full_device,  // /dev/full
  file,         // a regular file, read back after the run
  output,       // a copy of standard output's descriptor, as 2>&1 makes it
};

struct QuizSetup {
  InputKind input_kind = InputKind::scratch_file;
  std::string input;
  std::vector<std::string> input_pieces;
  // A pipe's first piece waits until standard output has given this many
  // bytes and the program waits for more input.
  std::size_t input_after_output = 0;
  bool input_non_blocking = false;  // the program's end of an input pipe does not block
  std::string input_path;
  bool terminal_raw = false;  // the terminal in raw mode, as a program that reads keys sets it
  OutputKind output_kind = OutputKind::pipe;
  bool output_non_blocking = false;  // the program's end of an output pipe does not block
  int output_pipe_size = 0;          // bytes an output pipe holds; 0 leaves the default
  ErrorKind error_kind = ErrorKind::pipe;
  std::uint64_t address_space_limit = 0;  // bytes; 0 leaves it unlimited
  std::uint64_t data_limit = 0;           // bytes of heap and data; 0 leaves it unlimited
  std::int64_t file_size_limit = -1;      // bytes any file may grow to; -1 leaves it unlimited
  std::vector<int> blocked_signals;       // the signal mask the quiz starts with; none blocked
  std::vector<std::string> wrapper;       // a command (strace, say) that starts the quiz
  // For a Windows program: the input and output of the Windows test launcher
  // (windows_launcher.cc), which then starts the program on streams that it
  // makes itself; empty starts the program on the streams above.
  std::vector<std::string> windows_launch;
  std::vector<std::string> arguments;  // given after the command
};

struct QuizRun {
  std::string output;
  std::string errors;
  int exit_status = -1;  // the exit status, or -1 when ended by a signal
  int signal = 0;
  // The largest resident set the program had; a WebAssembly module's, the
  // size its memory grew to, which never shrinks.
  std::uint64_t peak_bytes = 0;
};

// A quiz that start_quiz has started, until finish_quiz: its process and the
// test's ends of its streams, -1 where a stream is not the test's to use.
struct StartedQuiz {
  pid_t pid = -1;     // the command's process, a wrapper's when there is one
  int input = -1;     // what the test writes there, the program reads
  int output = -1;    // what the program writes, the test reads there
  int errors = -1;    // what it writes on standard error
  std::string shown;  // what the test has read of the output so far
  QuizSetup setup;
  std::string input_file;
  std::string output_file;
  std::string error_file;
  std::string memory_file;  // where tools/wasi writes a module's memory size
};

// Starts the quiz as the setup says, in a process group of its own. What the
// child could not set up fails the test.
StartedQuiz start_quiz(const QuizSetup& setup);

// Runs the quiz to its end: its input fed, its output and errors read.
QuizRun run_quiz(const QuizSetup& setup);

// The same on the existing input file `path`, which is removed once the run
// is over.
QuizRun run_quiz_on_file(QuizSetup setup, const std::string& path);

// Reads what remains of the output and errors, waits for the quiz to end
// (killing it, and failing the test, when it does not), and cleans up. The
// output is all that was shown.
QuizRun finish_quiz(StartedQuiz& quiz);

// Writes `text` where the quiz reads.
void send(const StartedQuiz& quiz, const std::string& text);

// Plays a whole quiz answered right, each line typed with `ending` after it
// (`next` before it but the first's) once the program has shown what comes
// before it: the instruction, each prompt, the score. False, the output so far
// in `quiz.shown`, when one never comes.
bool play_right_answers(StartedQuiz& quiz, const std::string& ending, const std::string& next);

// Closes the test's end of the quiz's input, so that it reads the end.
void close_input(StartedQuiz& quiz);

// Closes the test's end of the quiz's output, as a reader that goes away.
void close_output(StartedQuiz& quiz);

// Reads the quiz's output until `text` has been shown `times` times in all;
// false when the output ends or the deadline passes first.
bool wait_for_shown(StartedQuiz& quiz, const std::string& text, std::size_t times = 1);

// Waits for the quiz's process to end, without reading what it writes;
// false when it is still running at the deadline.
bool wait_for_end(const StartedQuiz& quiz, Deadline deadline = {});

// The process of the quiz itself: the command's, or the one its wrapper
// started; -1 when there is none.
pid_t program_of(const StartedQuiz& quiz);

// Waits until process `pid` sleeps in the kernel, which a quiz does only
// while it waits for a stream; false when it never does (it spins, say).
bool wait_until_asleep(pid_t pid, Deadline deadline = {});
