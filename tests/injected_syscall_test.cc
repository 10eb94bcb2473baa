// Every way a system call of the real program can go, made to happen with
// strace: interrupted reads, writes and waits, short and empty writes, and
// read errors at the edges of the codes they give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failure_report.h"
#include "quiz_process.h"
#include "report_location.h"
#include "transcript.h"

namespace {

// These runs watch what only a POSIX program does.
testing::Environment* const posix_program_only =
    testing::AddGlobalTestEnvironment(new PosixProgramOnly);

constexpr std::size_t input_block_size = 65536;

enum class Input {
  file,               // every answer in a file, read whole at once
  late_non_blocking,  // a non-blocking pipe that has nothing until the program waits
};

// The calls the program makes on a stream, whichever system call makes each.
enum class Call { none, read, write, wait, close };

// The system calls that make a call, as strace names them.
const char* system_calls(Call call) {
  switch (call) {
    case Call::read:
      return "read";
    case Call::write:
      return "write";
    case Call::wait:
      return "poll,ppoll";
    case Call::close:
      return "close";
    case Call::none:
      break;
  }
  return "";
}

// One call that strace changes: the `nth` call of its kind on `stream`,
// made to do `what`.
struct Change {
  Call call = Call::none;
  int stream = 0;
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

// Whether a trace line shows the change's kind of call on its stream:
// "read(0, ...", "poll([{fd=0, ...", "close(1)".
bool shows_call(const std::string& line, const Change& change) {
  const std::string stream = std::to_string(change.stream);
  const std::string names = system_calls(change.call);
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = std::min(names.find(',', at), names.size());
    std::string shown = names.substr(at, end - at) + "(";
    if (change.call == Call::wait) shown += "[{fd=";
    shown += stream + (change.call == Call::close ? ")" : ",");
    if (line.rfind(shown, 0) == 0) return true;
    at = end + 1;
  }
  return false;
}

// The number, counted from 1 among all calls traced, of the change's call:
// the loader or an emulator may make such calls first. 0 when there is no
// such call.
int overall_call_number(const InjectedCase& injected, const Change& change) {
  const std::string trace = temporary_path("count-trace");
  run_quiz(setup_for(injected, system_calls(change.call), trace, {}));
  const std::vector<std::string> lines = trace_lines(trace);
  int on_stream = 0;
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    if (shows_call(lines[number - 1], change) && ++on_stream == change.nth) {
      return static_cast<int>(number);
    }
  }
  return 0;
}

// The strace option that makes the change at its overall call number.
std::string injection(const Change& change, int call) {
  return std::string("inject=") + system_calls(change.call) + ":" + change.what +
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

// Whether each change fell on the call meant. Under qemu the number of the
// emulator's own calls before the program's first can differ between runs
// (it reads /proc/self/maps, whose size varies), so that the count of one run
// may miss in the next.
bool changed_the_calls_meant(const std::vector<std::string>& lines, const InjectedCase& injected) {
  for (const Change& change : {injected.change, injected.earlier}) {
    if (change.call == Call::none) continue;
    int on_stream = 0;
    const std::string* changed = nullptr;
    for (const std::string& line : lines) {
      if (shows_call(line, change) && ++on_stream == change.nth) changed = &line;
    }
    if (changed == nullptr || changed->find("(INJECTED)") == std::string::npos) return false;
  }
  return true;
}

void PrintTo(const InjectedCase& injected, std::ostream* out) {
  *out << injected.name;
}

class Injected : public testing::TestWithParam<InjectedCase> {};

TEST_P(Injected, GivesExactlyTheOutputStatusAndReport) {
  QUIZ_NEED_TOOL(strace, "strace");
  const InjectedCase& injected = GetParam();
  // strace changes only calls that it traces.
  std::string traced = system_calls(injected.change.call);
  if (injected.earlier.call != Call::none) {
    traced += std::string(",") + system_calls(injected.earlier.call);
  }
  const std::string trace = temporary_path("trace");
  // A count and the run it steers, again while a change misses its call;
  // the program's own calls are the same each time, so a fault misses on
  // every attempt and fails below.
  constexpr int attempts = 5;
  QuizRun run;
  std::vector<std::string> lines;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const int call = overall_call_number(injected, injected.change);
    ASSERT_GT(call, 0) << "the traced run made no such call";
    std::vector<std::string> changes = {injection(injected.change, call)};
    if (injected.earlier.call != Call::none) {
      const int earlier_call = overall_call_number(injected, injected.earlier);
      ASSERT_GT(earlier_call, 0) << "the traced run made no such earlier call";
      changes.push_back(injection(injected.earlier, earlier_call));
    }
    run = run_quiz(setup_for(injected, traced, trace, changes));
    lines = trace_lines(trace);
    if (changed_the_calls_meant(lines, injected)) break;
  }

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, injected.exit_status);
  EXPECT_EQ(run.output, expected_output(injected));
  if (injected.exit_status == 0) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, injected.exit_status)) << run.errors;
  }
  // The location is read with the program's debug information; without it
  // (a package installed without its -dbgsym) the rest is still checked.
  if (injected.driver_call != nullptr && (program_has_debug_information() || tests_required())) {
    const std::vector<int> calls = driver_lines_calling(injected.driver_call);
    ASSERT_FALSE(calls.empty()) << injected.driver_call;
    std::string why;
    EXPECT_TRUE(location_ends_a_call_in_main(run.errors, why)) << why;
    EXPECT_EQ(reported_driver_line(run.errors, why),
              injected.last_call ? calls.back() : calls.front())
        << why;
  }
  // Each change was made, to the call meant.
  std::string shown;
  for (const std::string& line : lines) shown += line + "\n";
  EXPECT_TRUE(changed_the_calls_meant(lines, injected)) << shown;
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

constexpr Change first_read = {.call = Call::read, .stream = 0};
constexpr Change first_write = {.call = Call::write, .stream = 1};
constexpr Change twelfth_write = {.call = Call::write, .stream = 1, .nth = 12};
constexpr Change output_close = {.call = Call::close, .stream = 1};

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
                     .change = {.call = Call::wait, .stream = 0, .what = "error=EINTR"},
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
                     .change = {.call = Call::write, .stream = 1, .nth = 4, .what = "retval=0"},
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
