// Every way a system call of the real program can go, made to happen with
// strace: interrupted reads, writes and waits, short and empty writes, and
// read errors at the edges of the codes they give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "failure_report.h"
#include "quiz_process.h"
#include "transcript.h"

namespace {

constexpr std::size_t input_block_size = 65536;

enum class Input {
  file,               // every answer in a file, read whole at once
  late_non_blocking,  // a non-blocking pipe that has nothing until the program waits
};

struct InjectedCase {
  const char* name;
  const char* calls;      // the system calls traced, as strace names them
  const char* stream;     // how the trace shows a call on the stream of interest
  int nth;                // which call on that stream is changed, from 1
  const char* injection;  // what strace makes of it
  Input input;
  int exit_status;
  // The injected write claims bytes it never wrote: the first `swallowed`
  // bytes of this line of the transcript are missing from the output.
  int swallowed_line;
  int swallowed;
  int delivered_lines;  // with a failure: the lines written before it; -1 without
};

// A run of the all-right input under strace, which logs the case's calls to
// `trace` and applies `trace_options` (an injection, or none).
QuizSetup setup_for(const InjectedCase& injected, const std::string& trace,
                    const std::string& trace_options) {
  QuizSetup setup;
  const std::string input = all_right_input() + "\n";
  if (injected.input == Input::file) {
    setup.input = input;
  } else {
    setup.input_kind = InputKind::pipe;
    setup.input_non_blocking = true;
    setup.input_pieces = {input};
    // The program writes the banner and instruction, then finds the pipe
    // empty and waits; the trace shows that it did.
    setup.input_after_output = transcript_head().size();
    setup.input_delay_ms = 100;
  }
  setup.wrapper = {strace, "-qq", "-o", trace, "-e", std::string("trace=") + injected.calls};
#ifdef QUIZ_SANITIZED
  // LeakSanitizer cannot work under ptrace and would fail the run at its end.
  setup.wrapper.insert(setup.wrapper.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
#endif
  if (!trace_options.empty()) {
    setup.wrapper.push_back("-e");
    setup.wrapper.push_back(trace_options);
  }
  return setup;
}

// Whether a trace line is a call on the stream, which `stream` gives as
// prefixes separated by "|".
bool shows_stream(const std::string& line, const char* stream) {
  for (std::size_t at = 0; stream[at] != '\0';) {
    const std::string prefix(stream + at, std::strcspn(stream + at, "|"));
    if (line.rfind(prefix, 0) == 0) return true;
    at += prefix.size() + (stream[at + prefix.size()] == '|' ? 1 : 0);
  }
  return false;
}

// The number, counted from 1 among all calls traced, of the nth call on the
// stream of interest: the loader or an emulator may make such calls first.
// 0 when there is no such call.
int overall_call_number(const InjectedCase& injected) {
  const std::string trace = temporary_path("count-trace");
  run_quiz(setup_for(injected, trace, ""));
  const std::vector<std::string> lines = trace_lines(trace);
  int on_stream = 0;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    if (shows_stream(lines[number - 1], injected.stream) && ++on_stream == injected.nth) {
      return static_cast<int>(number);
    }
  }
  return 0;
}

// Where the nth line of `transcript` starts, from 1; the line after the
// last one starts at its end.
std::size_t line_start(const std::string& transcript, int line) {
  std::size_t at = 0;
  for (int before = 1; before < line; ++before) at = transcript.find("\r\n", at) + 2;
  return at;
}

// The golden transcript as the injected write leaves it, up to the line that
// a failure stops at.
std::string expected_output(const InjectedCase& injected) {
  std::string expected = golden_transcript();
  if (injected.swallowed > 0) {
    expected.erase(line_start(expected, injected.swallowed_line),
                   static_cast<std::size_t>(injected.swallowed));
  }
  if (injected.delivered_lines < 0) return expected;
  return expected.substr(0, line_start(expected, injected.delivered_lines + 1));
}

// The size a traced call asked for, its last argument:
// read(0, "...", 65536)   = 22
std::size_t requested_size(const std::string& line) {
  std::string call = line.substr(0, line.find(" = "));
  call.erase(call.find_last_not_of(' '));
  return std::stoul(call.substr(call.rfind(", ") + 2));
}

void PrintTo(const InjectedCase& injected, std::ostream* out) {
  *out << injected.name;
}

class Injected : public testing::TestWithParam<InjectedCase> {};

TEST_P(Injected, GivesExactlyTheOutputStatusAndReport) {
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const InjectedCase& injected = GetParam();
  const int call = overall_call_number(injected);
  ASSERT_GT(call, 0) << "the traced run made no such call";
  const std::string trace = temporary_path("trace");
  const QuizRun run = run_quiz(setup_for(injected, trace,
                                         std::string("inject=") + injected.calls + ":" +
                                             injected.injection + ":when=" + std::to_string(call)));
  const std::vector<std::string> lines = trace_lines(trace);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, injected.exit_status);
  EXPECT_EQ(run.output, expected_output(injected));
  if (injected.exit_status == 0) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, injected.exit_status)) << run.errors;
  }
  // The change was made, to the call meant.
  ASSERT_GE(lines.size(), static_cast<std::size_t>(call));
  EXPECT_NE(lines[call - 1].find("(INJECTED)"), std::string::npos) << lines[call - 1];
  EXPECT_TRUE(shows_stream(lines[call - 1], injected.stream)) << lines[call - 1];
  // Standard input is asked for whole blocks.
  for (const std::string& line : lines) {
    if (line.rfind("read(0, ", 0) == 0) {
      EXPECT_EQ(requested_size(line), input_block_size) << line;
    }
  }
}

// From a file the program writes each line as it ends: the nth write is the
// transcript's nth line, the first one the banner of this many bytes.
constexpr int banner_length = 34;

INSTANTIATE_TEST_SUITE_P(
    Calls, Injected,
    testing::Values(InjectedCase{"ReadInterrupted", "read", "read(0,", 1, "error=EINTR",
                                 Input::file, 0, 0, 0, -1},
                    InjectedCase{"WriteInterrupted", "write", "write(1,", 1, "error=EINTR",
                                 Input::file, 0, 0, 0, -1},
                    InjectedCase{"LaterWriteInterrupted", "write", "write(1,", 12, "error=EINTR",
                                 Input::file, 0, 0, 0, -1},
                    InjectedCase{"WaitInterrupted", "poll,ppoll", "poll([{fd=0,|ppoll([{fd=0,", 1,
                                 "error=EINTR", Input::late_non_blocking, 0, 0, 0, -1},
                    InjectedCase{"WriteOfOneByte", "write", "write(1,", 1, "retval=1", Input::file,
                                 0, 1, 1, -1},
                    InjectedCase{"WriteOfThreeBytes", "write", "write(1,", 1, "retval=3",
                                 Input::file, 0, 1, 3, -1},
                    InjectedCase{"WriteOneByteShort", "write", "write(1,", 1, "retval=33",
                                 Input::file, 0, 1, banner_length - 1, -1},
                    InjectedCase{"LaterWriteOfOneByte", "write", "write(1,", 12, "retval=1",
                                 Input::file, 0, 12, 1, -1},
                    InjectedCase{"WriteTakesNothing", "write", "write(1,", 1, "retval=0",
                                 Input::file, 101, 0, 0, 0},
                    InjectedCase{"LaterWriteTakesNothing", "write", "write(1,", 12, "retval=0",
                                 Input::file, 101, 0, 0, 11},
                    InjectedCase{"ReadErrorOne", "read", "read(0,", 1, "error=EPERM", Input::file,
                                 1, 0, 0, 3},
                    InjectedCase{"ReadErrorLargestNamed", "read", "read(0,", 1, "error=EHWPOISON",
                                 Input::file, 133, 0, 0, 3},
                    InjectedCase{"ReadErrorLargestKept", "read", "read(0,", 1, "error=255",
                                 Input::file, 255, 0, 0, 3},
                    InjectedCase{"ReadErrorBeyondAStatus", "read", "read(0,", 1, "error=256",
                                 Input::file, 255, 0, 0, 3},
                    InjectedCase{"ReadErrorLargest", "read", "read(0,", 1, "error=4095",
                                 Input::file, 255, 0, 0, 3}),
    [](const testing::TestParamInfo<InjectedCase>& info) { return info.param.name; });

}  // namespace
