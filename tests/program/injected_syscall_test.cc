// Every way a system call of the real program can go, made to happen with
// strace: interrupted reads, writes and waits, short and empty writes, and
// read errors at the edges of the codes they give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected/failure_report.h"
#include "expected/transcript.h"
#include "harness/program.h"
#include "harness/report_location.h"
#include "harness/run.h"
#include "harness/scratch.h"
#include "harness/strace.h"

namespace {

// These runs watch what only a POSIX program does.
testing::Environment* const posix_program_only =
    testing::AddGlobalTestEnvironment(new PosixProgramOnly);

constexpr std::size_t input_block_size = 65536;

enum class Input {
  file,               // the answers in a file, read whole at once
  late_non_blocking,  // a non-blocking pipe that has nothing until the program waits
};

struct InjectedCase {
  const char* name;
  Change change;
  Change earlier = {};  // a second change, before the first, or none
  Input input = Input::file;
  std::string answers = all_right_input() + "\n";
  int exit_status = 0;
  // The injected write claims bytes it never wrote: the first `swallowed`
  // bytes of this line of the transcript are missing from the output.
  int swallowed_line = 0;
  int swallowed = 0;
  // With a failure: the lines written before it, -1 for the whole
  // transcript; or, where the failure comes at an answer, the prompts.
  int delivered_lines = -1;
  std::size_t delivered_prompts = 0;
  // With a failure: the function whose call in main the report names, by
  // name, the report then the same on another run; no check without. Its
  // first call, or its last when `last_call`.
  const char* driver_call = nullptr;
  bool last_call = false;
  // The error a failed read gives, whose WASI number a module's status is;
  // and why a module's runtime cannot give the case, if it cannot.
  int read_error = 0;
  const char* not_for_a_module = nullptr;
  // Standard error refuses the report too: it is lost, the status kept.
  bool report_lost = false;
};

// The run the case's changes are made to.
QuizSetup setup_for(const InjectedCase& injected) {
  QuizSetup setup;
  if (injected.input == Input::file) {
    setup.input = injected.answers;
  } else {
    setup.input_kind = InputKind::pipe;
    setup.input_non_blocking = true;
    setup.input_pieces = {injected.answers};
    // The program writes the banner and instruction, then finds the pipe
    // empty and waits; the trace shows that it did.
    setup.input_after_output = transcript_head().size();
  }
  return setup;
}

// Where the nth line of `transcript` starts, from 1; the line after the
// last one starts at its end.
std::size_t line_start(const std::string& transcript, int line) {
  std::size_t at = 0;
  for (int before = 1; before < line; ++before) at = transcript.find("\r\n", at) + 2;
  return at;
}

// The golden transcript as the injected write leaves it, up to where a
// failure stops it.
std::string expected_output(const InjectedCase& injected) {
  std::string expected = golden_transcript();
  if (injected.swallowed > 0) {
    expected.erase(line_start(expected, injected.swallowed_line),
                   static_cast<std::size_t>(injected.swallowed));
  }
  if (injected.delivered_prompts > 0) return through_prompt(expected, injected.delivered_prompts);
  if (injected.delivered_lines < 0) return expected;
  return expected.substr(0, line_start(expected, injected.delivered_lines + 1));
}

void PrintTo(const InjectedCase& injected, std::ostream* out) {
  *out << injected.name;
}

class Injected : public testing::TestWithParam<InjectedCase> {};

TEST_P(Injected, GivesExactlyTheOutputStatusAndReport) {
  QUIZ_NEED_TOOL(strace, "strace");
  const InjectedCase& injected = GetParam();
  if (program_is_wasm() && injected.not_for_a_module != nullptr) {
    GTEST_SKIP() << injected.not_for_a_module;
  }
  const int exit_status = program_is_wasm() && injected.read_error != 0
                              ? read_failure_status(injected.read_error)
                              : injected.exit_status;
  const ChangedRun changed =
      run_with_changes(setup_for(injected), {injected.change, injected.earlier});
  const QuizRun& run = changed.run;

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, exit_status);
  EXPECT_EQ(run.output, expected_output(injected));
  if (exit_status == 0 || injected.report_lost) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, exit_status)) << run.errors;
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
    EXPECT_EQ(run_with_changes(setup_for(injected), {injected.change, injected.earlier}).run.errors,
              run.errors)
        << "another run, another location";
  }
  // Each change was made, to the call meant.
  std::string shown;
  for (const TracedCall& call : changed.calls) shown += call.line + "\n";
  EXPECT_TRUE(changed.changed) << shown;
  // Standard input is asked for whole blocks.
  for (const TracedCall& call : changed.calls) {
    if (is_call_on(call, Call::read, 0)) {
      EXPECT_EQ(call.arguments.back(), std::to_string(input_block_size)) << call.line;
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
constexpr Change input_wait = {.call = Call::wait, .stream = 0};

Change with(Change change, const char* what) {
  change.what = what;
  return change;
}

// A call that fails this many times in a row, the bound after which the
// program takes the failure as final, or one time fewer.
constexpr int bound = 1000;
Change failing(Change change, const char* what, int times) {
  change.what = what;
  change.times = times;
  return change;
}

constexpr const char* node_retries_interrupted_calls =
    "Node.js retries an interrupted call itself, without end";
constexpr const char* node_host_waits_for_a_stream =
    "the runtime waits for a stream that is not ready itself, without end";
// strace counts every thread's writes: those by which Node.js wakes its own
// threads take a share of a range of failing writes, and one that fails so
// loses its wake-up.
constexpr const char* node_wakes_its_threads_by_writes =
    "Node.js's own writes, which wake its threads, would fail among the module's";
constexpr const char* no_wait_call_in_a_module =
    "the runtime waits for a stream itself, with no wait call to interrupt";

INSTANTIATE_TEST_SUITE_P(
    Calls, Injected,
    testing::Values(
        InjectedCase{.name = "ReadInterrupted", .change = with(first_read, "error=EINTR")},
        InjectedCase{.name = "WriteInterrupted", .change = with(first_write, "error=EINTR")},
        InjectedCase{.name = "LaterWriteInterrupted", .change = with(twelfth_write, "error=EINTR")},
        InjectedCase{.name = "WaitInterrupted",
                     .change = with(input_wait, "error=EINTR"),
                     .input = Input::late_non_blocking,
                     .not_for_a_module = no_wait_call_in_a_module},
        // A call that fails in a way a real stream gives only for a while is
        // retried up to a bound, then fails as final instead of spinning.
        InjectedCase{.name = "ReadInterruptedOnceFewerThanTheBound",
                     .change = failing(first_read, "error=EINTR", bound - 1)},
        InjectedCase{.name = "ReadInterruptedUpToTheBound",
                     .change = failing(first_read, "error=EINTR", bound),
                     .exit_status = EINTR,
                     .delivered_lines = 3,
                     .driver_call = "skip_line",
                     .read_error = EINTR,
                     .not_for_a_module = node_retries_interrupted_calls},
        InjectedCase{.name = "ReadNotReadyOnceFewerThanTheBound",
                     .change = failing(first_read, "error=EAGAIN", bound - 1)},
        InjectedCase{.name = "ReadNotReadyUpToTheBound",
                     .change = failing(first_read, "error=EAGAIN", bound),
                     .exit_status = EAGAIN,
                     .delivered_lines = 3,
                     .driver_call = "skip_line",
                     .read_error = EAGAIN,
                     .not_for_a_module = node_host_waits_for_a_stream},
        InjectedCase{.name = "WriteInterruptedOnceFewerThanTheBound",
                     .change = failing(first_write, "error=EINTR", bound - 1)},
        InjectedCase{.name = "WriteInterruptedUpToTheBound",
                     .change = failing(first_write, "error=EINTR", bound),
                     .exit_status = 101,
                     .delivered_lines = 0,
                     .not_for_a_module = node_retries_interrupted_calls},
        InjectedCase{.name = "WriteNotReadyOnceFewerThanTheBound",
                     .change = failing(first_write, "error=EAGAIN", bound - 1),
                     .not_for_a_module = node_wakes_its_threads_by_writes},
        InjectedCase{.name = "WriteNotReadyUpToTheBound",
                     .change = failing(first_write, "error=EAGAIN", bound),
                     .exit_status = 101,
                     .delivered_lines = 0,
                     .not_for_a_module = node_host_waits_for_a_stream},
        // Every write fails from the first: the report too is given up.
        InjectedCase{
            .name = "WriteInterruptedForEver",
            .change = {.call = Call::write, .stream = 1, .what = "error=EINTR", .onwards = true},
            .exit_status = 101,
            .delivered_lines = 0,
            .not_for_a_module = node_retries_interrupted_calls,
            .report_lost = true},
        InjectedCase{.name = "WaitInterruptedOnceFewerThanTheBound",
                     .change = failing(input_wait, "error=EINTR", bound - 1),
                     .input = Input::late_non_blocking,
                     .not_for_a_module = no_wait_call_in_a_module},
        InjectedCase{.name = "WaitInterruptedUpToTheBound",
                     .change = failing(input_wait, "error=EINTR", bound),
                     .input = Input::late_non_blocking,
                     .exit_status = EINTR,
                     .delivered_lines = 3,
                     .driver_call = "skip_line",
                     .read_error = EINTR,
                     .not_for_a_module = no_wait_call_in_a_module},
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
        // A failed read names the driver's call that was reading, each its
        // own location.
        InjectedCase{.name = "ReadFailsAtTheFirstPause",
                     .change = with(first_read, "error=EIO"),
                     .answers = "",
                     .exit_status = EIO,
                     .delivered_lines = 3,
                     .driver_call = "skip_line",
                     .read_error = EIO},
        InjectedCase{.name = "ReadFailsAtAnAnswer",
                     .change = {.call = Call::read, .stream = 0, .nth = 2, .what = "error=EIO"},
                     .answers = "\n",
                     .exit_status = EIO,
                     .delivered_prompts = 1,
                     .driver_call = "read_line",
                     .read_error = EIO},
        InjectedCase{.name = "ReadFailsAtTheLastPause",
                     .change = {.call = Call::read, .stream = 0, .nth = 2, .what = "error=EIO"},
                     .answers = all_right_input(),
                     .exit_status = EIO,
                     .driver_call = "skip_line",
                     .last_call = true,
                     .read_error = EIO},
        // A stream that fails every read with EINTR, or with EAGAIN though
        // the wait finds it ready, fails the read after a bound instead of
        // spinning.
        InjectedCase{.name = "ReadInterruptedForEver",
                     .change = {.call = Call::read, .what = "error=EINTR", .onwards = true},
                     .exit_status = EINTR,
                     .delivered_lines = 3,
                     .driver_call = "skip_line",
                     .read_error = EINTR,
                     .not_for_a_module = node_retries_interrupted_calls},
        InjectedCase{.name = "ReadNeverReadyThoughTheWaitSaysSo",
                     .change = {.call = Call::read, .what = "error=EAGAIN", .onwards = true},
                     .exit_status = EAGAIN,
                     .delivered_lines = 3,
                     .driver_call = "skip_line",
                     .read_error = EAGAIN,
                     .not_for_a_module = node_host_waits_for_a_stream},
        InjectedCase{.name = "ReadErrorOne",
                     .change = with(first_read, "error=EPERM"),
                     .exit_status = 1,
                     .delivered_lines = 3,
                     .read_error = EPERM},
        InjectedCase{.name = "ReadErrorLargestNamed",
                     .change = with(first_read, "error=EHWPOISON"),
                     .exit_status = 133,
                     .delivered_lines = 3,
                     .read_error = EHWPOISON},
        InjectedCase{.name = "ReadErrorLargestKept",
                     .change = with(first_read, "error=255"),
                     .exit_status = 255,
                     .delivered_lines = 3,
                     .read_error = 255},
        InjectedCase{.name = "ReadErrorBeyondAStatus",
                     .change = with(first_read, "error=256"),
                     .exit_status = 255,
                     .delivered_lines = 3,
                     .read_error = 256},
        InjectedCase{.name = "ReadErrorLargest",
                     .change = with(first_read, "error=4095"),
                     .exit_status = 255,
                     .delivered_lines = 3,
                     .read_error = 4095},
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
