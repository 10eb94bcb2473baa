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
#include "report_location.h"
#include "transcript.h"

namespace {

constexpr std::size_t input_block_size = 65536;

enum class Input {
  file,               // every answer in a file, read whole at once
  late_non_blocking,  // a non-blocking pipe that has nothing until the program waits
};

// One call that strace changes: the `nth` call on a stream, counted among the
// `calls` traced, made to do `what`.
struct Change {
  const char* calls = nullptr;   // the system calls traced, as strace names them
  const char* stream = nullptr;  // how the trace shows a call on the stream of interest
  int nth = 1;
  const char* what = nullptr;  // what strace makes of it
};

struct InjectedCase {
  const char* name;
  Change change;
  Change earlier = {};  // a second change, before the first, or none
  Input input = Input::file;
  int exit_status = 0;
  // The injected write claims bytes it never wrote: the first `swallowed`
  // bytes of this line of the transcript are missing from the output.
  int swallowed_line = 0;
  int swallowed = 0;
  int delivered_lines = -1;  // with a failure: the lines written before it; -1 without
  // With a failure: the function whose call in main the report names, by
  // name; no check without. Its only call, or its last when `last_call`.
  const char* driver_call = nullptr;
  bool last_call = false;
};

// A run of the all-right input under strace, which logs the `traced` calls
// to `trace` and applies `changes` (injections, or none).
QuizSetup setup_for(const InjectedCase& injected, const std::string& traced,
                    const std::string& trace, const std::vector<std::string>& changes) {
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
  }
  setup.wrapper = {strace, "-qq", "-o", trace, "-e", "trace=" + traced};
#ifdef QUIZ_SANITIZED
  // LeakSanitizer cannot work under ptrace and would fail the run at its end.
  setup.wrapper.insert(setup.wrapper.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
#endif
  for (const std::string& change : changes) {
    setup.wrapper.push_back("-e");
    setup.wrapper.push_back(change);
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

// The number, counted from 1 among all calls traced, of the change's call:
// the loader or an emulator may make such calls first. 0 when there is no
// such call.
int overall_call_number(const InjectedCase& injected, const Change& change) {
  const std::string trace = temporary_path("count-trace");
  run_quiz(setup_for(injected, change.calls, trace, {}));
  const std::vector<std::string> lines = trace_lines(trace);
  int on_stream = 0;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    if (shows_stream(lines[number - 1], change.stream) && ++on_stream == change.nth) {
      return static_cast<int>(number);
    }
  }
  return 0;
}

// The strace option that makes the change at its overall call number.
std::string injection(const Change& change, int call) {
  return std::string("inject=") + change.calls + ":" + change.what +
         ":when=" + std::to_string(call);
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
  QUIZ_SKIP_WITHOUT_STRACE();
  const InjectedCase& injected = GetParam();
  const int call = overall_call_number(injected, injected.change);
  ASSERT_GT(call, 0) << "the traced run made no such call";
  std::vector<std::string> changes = {injection(injected.change, call)};
  if (injected.earlier.calls != nullptr) {
    const int earlier_call = overall_call_number(injected, injected.earlier);
    ASSERT_GT(earlier_call, 0) << "the traced run made no such earlier call";
    changes.push_back(injection(injected.earlier, earlier_call));
  }
  // strace changes only calls that it traces.
  std::string traced = injected.change.calls;
  if (injected.earlier.calls != nullptr) traced += std::string(",") + injected.earlier.calls;
  const std::string trace = temporary_path("trace");
  const QuizRun run = run_quiz(setup_for(injected, traced, trace, changes));
  const std::vector<std::string> lines = trace_lines(trace);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, injected.exit_status);
  EXPECT_EQ(run.output, expected_output(injected));
  if (injected.exit_status == 0) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, injected.exit_status)) << run.errors;
  }
  if (injected.driver_call != nullptr) {
    const std::vector<int> calls = driver_lines_calling(injected.driver_call);
    ASSERT_FALSE(calls.empty()) << injected.driver_call;
    std::string why;
    EXPECT_TRUE(location_ends_a_call_in_main(run.errors, why)) << why;
    EXPECT_EQ(reported_driver_line(run.errors, why),
              injected.last_call ? calls.back() : calls.front())
        << why;
  }
  // Each change was made, to the call meant.
  for (const Change& change : {injected.change, injected.earlier}) {
    if (change.calls == nullptr) continue;
    std::vector<std::string> on_stream;
    for (const std::string& line : lines) {
      if (shows_stream(line, change.stream)) on_stream.push_back(line);
    }
    ASSERT_GE(on_stream.size(), static_cast<std::size_t>(change.nth)) << change.stream;
    const std::string& changed = on_stream[change.nth - 1];
    EXPECT_NE(changed.find("(INJECTED)"), std::string::npos) << changed;
  }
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

constexpr Change first_read = {"read", "read(0,", 1};
constexpr Change first_write = {"write", "write(1,", 1};
constexpr Change twelfth_write = {"write", "write(1,", 12};
constexpr Change output_close = {"close", "close(1)", 1};

Change with(Change change, const char* what) {
  change.what = what;
  return change;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Injected,
    testing::Values(
        InjectedCase{.name = "ReadInterrupted", .change = with(first_read, "error=EINTR")},
        InjectedCase{.name = "WriteInterrupted", .change = with(first_write, "error=EINTR")},
        InjectedCase{.name = "LaterWriteInterrupted", .change = with(twelfth_write, "error=EINTR")},
        InjectedCase{.name = "WaitInterrupted",
                     .change = {"poll,ppoll", "poll([{fd=0,|ppoll([{fd=0,", 1, "error=EINTR"},
                     .input = Input::late_non_blocking},
        InjectedCase{.name = "WriteOfOneByte",
                     .change = with(first_write, "retval=1"),
                     .swallowed_line = 1,
                     .swallowed = 1},
        InjectedCase{.name = "WriteOfThreeBytes",
                     .change = with(first_write, "retval=3"),
                     .swallowed_line = 1,
                     .swallowed = 3},
        InjectedCase{.name = "WriteOneByteShort",
                     .change = with(first_write, "retval=33"),
                     .swallowed_line = 1,
                     .swallowed = banner_length - 1},
        InjectedCase{.name = "LaterWriteOfOneByte",
                     .change = with(twelfth_write, "retval=1"),
                     .swallowed_line = 12,
                     .swallowed = 1},
        InjectedCase{.name = "WriteTakesNothing",
                     .change = with(first_write, "retval=0"),
                     .exit_status = 101,
                     .delivered_lines = 0},
        InjectedCase{.name = "LaterWriteTakesNothing",
                     .change = with(twelfth_write, "retval=0"),
                     .exit_status = 101,
                     .delivered_lines = 11},
        // A read that waited leaves EAGAIN behind in errno; the write that
        // takes nothing after it fails all the same.
        InjectedCase{.name = "WriteTakesNothingAfterAReadThatWaited",
                     .change = {"write", "write(1,", 4, "retval=0"},
                     .earlier = with(first_read, "error=EAGAIN"),
                     .exit_status = 101,
                     .delivered_lines = 3},
        InjectedCase{.name = "ReadErrorOne",
                     .change = with(first_read, "error=EPERM"),
                     .exit_status = 1,
                     .delivered_lines = 3},
        InjectedCase{.name = "ReadErrorLargestNamed",
                     .change = with(first_read, "error=EHWPOISON"),
                     .exit_status = 133,
                     .delivered_lines = 3},
        InjectedCase{.name = "ReadErrorLargestKept",
                     .change = with(first_read, "error=255"),
                     .exit_status = 255,
                     .delivered_lines = 3},
        InjectedCase{.name = "ReadErrorBeyondAStatus",
                     .change = with(first_read, "error=256"),
                     .exit_status = 255,
                     .delivered_lines = 3},
        InjectedCase{.name = "ReadErrorLargest",
                     .change = with(first_read, "error=4095"),
                     .exit_status = 255,
                     .delivered_lines = 3},
        // A file system that loses written bytes may say so only at the close.
        InjectedCase{.name = "OutputCloseLosesData",
                     .change = with(output_close, "error=EIO"),
                     .exit_status = 101,
                     .driver_call = "close_output"},
        InjectedCase{.name = "OutputCloseOverQuota",
                     .change = with(output_close, "error=EDQUOT"),
                     .exit_status = 101,
                     .driver_call = "close_output"},
        InjectedCase{.name = "OutputCloseInterrupted",
                     .change = with(output_close, "error=EINTR")}),
    [](const testing::TestParamInfo<InjectedCase>& info) { return info.param.name; });

}  // namespace
