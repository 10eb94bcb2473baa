// Runs of the real program that need POSIX itself: a pseudo-terminal, an
// address-space limit, signals and a reader that goes away mid-run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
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

constexpr std::uint64_t mebibyte = std::uint64_t{1024} * 1024;

// Runs the quiz on a sparse input file under an address-space limit.
QuizRun run_limited(const char* name, const std::vector<Mark>& marks, std::uint64_t input_size,
                    std::uint64_t address_space_limit) {
  QuizSetup setup;
  setup.address_space_limit = address_space_limit;
  return run_quiz_on_file(setup, sparse_file(name, marks, input_size));
}

TEST(Memory, AnswerLineBeyondTheAddressSpaceEndsWithCode203) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  const QuizRun run = run_limited("huge-answer", {{0, "\n"}}, 512 * mebibyte, 128 * mebibyte);
  EXPECT_EQ(run.exit_status, 203);
  EXPECT_TRUE(is_failure_report(run.errors, 203)) << run.errors;
  // Nothing follows the prompt the answer was typed at.
  const std::string expected = expected_transcript({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(run.output, expected.substr(0, expected.find("Your answer is: ") + 16));
}

// With 32 bits a line can outgrow the whole address space, and a size that
// wrapped past it would ask for less memory than it needs: a line of more
// than 4 GiB ends with 203 after its prompt, never with a wrong answer or a
// crash.
TEST(Memory, ALineBeyondA32BitAddressSpaceEndsWithCode203) {
  // Its 4 GiB would be written into the module's memory, twice what a test
  // may take; Memory.AnswerLineBeyondTheAddressSpaceEndsWithCode203 ends
  // the memory that its runtime gives it sooner.
  if (program_is_wasm()) GTEST_SKIP() << "a module's memory would hold the whole 4 GiB";
  if (!program_is_32_bit()) GTEST_SKIP() << "the address space of a 64-bit program holds it";
  const QuizRun run =
      run_limited("beyond-32-bits", {{0, "\n"}}, (std::uint64_t{4} << 30) + 4096, 0);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 203);
  EXPECT_TRUE(is_failure_report(run.errors, 203)) << run.errors;
  EXPECT_EQ(run.output, through_prompt(golden_transcript(), 1));
}

// Memory that runs out at an answer already in the input buffer, where the
// prompt before it is still held back: the prompt reaches standard output
// before the report. Just below the least heap the run needs, that is where
// a dynamically linked program ends (this build's quick run tests one:
// dynamically_linked_program_keeps_the_prompt_when_memory_runs_out); a static
// one's C library takes the heap it needs before main, and below that ends
// the process itself.
TEST(Memory, ThatRunsOutAtABufferedAnswerKeepsThePromptBeforeTheReport) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  if (program_is_static()) {
    GTEST_SKIP() << program_under_test() << " is static: its C library takes its heap before "
                 << "main, and below that ends the process itself";
  }
  if (program_is_wasm()) {
    GTEST_SKIP() << "a module's first memory holds the heap the run needs, and a runtime that "
                 << "cannot give it that does not start the module";
  }
  QuizSetup setup;
  // Answers too long for a line to hold in itself, so that each needs memory.
  setup.input = "\n" + std::string(40, 'x') + "\n" + all_right_input();
  constexpr std::uint64_t step = 4096;
  std::uint64_t enough = 16 * mebibyte;
  std::uint64_t too_little = 0;
  while (enough - too_little > step) {
    setup.data_limit = (too_little + enough) / 2 / step * step;
    (run_quiz(setup).exit_status == 0 ? enough : too_little) = setup.data_limit;
  }
  setup.data_limit = too_little;
  const QuizRun run = run_quiz(setup);
  EXPECT_EQ(run.exit_status, 203) << "under " << too_little << " bytes of heap (signal "
                                  << run.signal << ")";
  EXPECT_TRUE(is_failure_report(run.errors, 203)) << run.errors;
  const std::string prompt = "Your answer is: ";
  ASSERT_GE(run.output.size(), prompt.size());
  EXPECT_EQ(run.output.substr(run.output.size() - prompt.size()), prompt);
  EXPECT_EQ(golden_transcript().substr(0, run.output.size()), run.output);
}

// The least address space, in steps of 64 KiB, in which the program runs the
// quiz without a long answer: its code, libraries, stack and buffers. Measured
// once, since a static and a dynamically linked program differ.
std::uint64_t own_needs() {
  static const std::uint64_t needs = [] {
    constexpr std::uint64_t step = std::uint64_t{64} * 1024;
    std::uint64_t enough = 256 * mebibyte;
    std::uint64_t too_little = 0;
    while (enough - too_little > step) {
      QuizSetup setup;
      setup.input = "\n";
      setup.address_space_limit = (too_little + enough) / 2 / step * step;
      (run_quiz(setup).exit_status == 0 ? enough : too_little) = setup.address_space_limit;
    }
    return enough;
  }();
  return needs;
}

// A run that must end well under an address-space limit: every answer wrong,
// the long lines among them.
struct MemoryCase {
  const char* name;
  std::vector<Mark> marks;  // the input file: these bytes, zeros between them
  std::uint64_t input_size;
  std::uint64_t longest_answer;
};

class EnoughMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(EnoughMemory, ForTheWholeRun) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  const MemoryCase& memory = GetParam();
  // What the program needs without the answer, the answer and a tenth more,
  // and a little: it holds the line once, never twice.
  const std::uint64_t line = memory.longest_answer;
  const std::uint64_t limit = own_needs() + line + line / 10 + std::uint64_t{256} * 1024;
  const QuizRun run = run_limited(memory.name, memory.marks, memory.input_size, limit);
  EXPECT_EQ(run.errors, "") << "under a limit of " << limit;
  EXPECT_EQ(run.exit_status, 0) << "under a limit of " << limit;
  EXPECT_EQ(run.output, expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0));
}

// Two wrong tries of question 1, each answered with a line of `line` bytes.
MemoryCase two_answers(const char* name, std::uint64_t line) {
  return {name, {{0, "\n"}, {1 + line, "\n"}}, 2 * (line + 1) + 1, line};
}

INSTANTIATE_TEST_SUITE_P(
    Lines, EnoughMemory,
    testing::Values(
        // Just over a power of two, the worst case for doubling, which would
        // take 256 MiB here; a copy on growing would hold the line twice.
        MemoryCase{"AnswerLineNeedsAtMostATenthMoreThanItsSize",
                   {{0, "\n"}},
                   128 * mebibyte + 2,
                   128 * mebibyte + 1},
        two_answers("TwoLongAnswersInARowNeedTheMemoryOfOne", 128 * mebibyte + 1),
        // Below the 32 MiB up to which glibc would raise its mapping threshold
        // once the first line is freed, and then grow the second in the heap,
        // where it needs about 3 MiB more.
        two_answers("TwoMediumAnswersInARowNeedTheMemoryOfOne", 16 * mebibyte),
        // A gigabyte at the first pause takes nothing beyond the input buffer.
        MemoryCase{"SkippedLineIsNotKept", {{0, "x"}}, 1024 * mebibyte, 0}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return info.param.name; });

TEST(Terminal, EachPromptIsOnTheScreenBeforeTheProgramWaits) {
  QuizSetup setup;
  setup.input_kind = InputKind::terminal;
  setup.output_kind = OutputKind::terminal;
  StartedQuiz quiz = start_quiz(setup);
  ASSERT_TRUE(wait_for_shown(quiz, "upercase letter.")) << quiz.shown;
  send(quiz, "\r");
  const std::string prompt = "Your answer is: ";
  std::size_t prompts = 0;
  for (const char* key : key_letters) {
    // The answer is only typed once the prompt stands on the screen, last.
    ASSERT_TRUE(wait_for_shown(quiz, prompt, ++prompts)) << quiz.shown;
    ASSERT_EQ(quiz.shown.rfind(prompt), quiz.shown.size() - prompt.size())
        << "output after the prompt";
    send(quiz, std::string(key) + "\r");
  }
  ASSERT_TRUE(wait_for_shown(quiz, "Your final score is 30/30")) << quiz.shown;
  send(quiz, "\r");
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
}

// A terminal in raw mode, as a program that reads keys sets it, sends a lone
// CR for Enter and nothing after it: each line is answered at once. Nothing
// is echoed or translated, so the screen holds the transcript itself.
TEST(Terminal, InRawModeAnswersEachLoneCrAtOnce) {
  QuizSetup setup;
  setup.input_kind = InputKind::terminal;
  setup.output_kind = OutputKind::terminal;
  setup.terminal_raw = true;
  StartedQuiz quiz = start_quiz(setup);
  EXPECT_TRUE(play_right_answers(quiz, "\r", "")) << quiz.shown;
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, golden_transcript());
}

// The signals of process `pid` that its status lists under `field`
// ("SigBlk:", "SigIgn:"), as a mask: bit n - 1 for signal n.
std::uint64_t signals_of(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
  }
  ADD_FAILURE() << "no " << field << " in the status of " << pid;
  return 0;
}

constexpr std::uint64_t signal_bit(int signal_number) {
  return std::uint64_t{1} << (signal_number - 1);
}

// The program sets the two write signals to be ignored and changes nothing
// else of the signals: the mask it was started with, INT and TERM blocked
// here, is the mask it waits with.
TEST(Signals, TheMaskTheProgramIsGivenIsTheMaskItKeeps) {
  if (started_through("qemu")) GTEST_SKIP() << "qemu-user blocks and handles signals itself";
  if (program_is_wasm()) GTEST_SKIP() << "WASI has no signals: Node.js sets its process's own";
  QuizSetup setup;
  setup.input_kind = InputKind::pipe;
  setup.blocked_signals = {SIGINT, SIGTERM};
  StartedQuiz quiz = start_quiz(setup);
  ASSERT_TRUE(wait_for_shown(quiz, "upercase letter.")) << quiz.shown;
  ASSERT_TRUE(wait_until_asleep(quiz.pid));
  // The standard signals alone: from 32 up are the C library's own and the
  // real-time ones, which it does not let a process reset, so that they
  // stay as whatever started the tests left them.
  constexpr std::uint64_t standard = 0x7fffffff;
  EXPECT_EQ(signals_of(quiz.pid, "SigBlk:") & standard, signal_bit(SIGINT) | signal_bit(SIGTERM));
  EXPECT_EQ(signals_of(quiz.pid, "SigIgn:") & standard, signal_bit(SIGPIPE) | signal_bit(SIGXFSZ));
  close_input(quiz);
  EXPECT_EQ(finish_quiz(quiz).exit_status, 0);
}

// A quiz on pipes that the test drives as the run goes on. With
// `non_blocking`, the quiz's ends of its input and output pipes do not block,
// and its output pipe holds only 4 KiB. A `wrapper` command (strace, say)
// starts the quiz.
StartedQuiz start_live_quiz(bool non_blocking = false, std::vector<std::string> wrapper = {}) {
  QuizSetup setup;
  setup.input_kind = InputKind::pipe;
  setup.input_non_blocking = non_blocking;
  setup.output_non_blocking = non_blocking;
  setup.output_pipe_size = non_blocking ? 4096 : 0;
  setup.wrapper = std::move(wrapper);
  return start_quiz(setup);
}

// Waits until `prompts` prompts in all have been shown.
bool wait_for_prompts(StartedQuiz& quiz, std::size_t prompts) {
  return wait_for_shown(quiz, "Your answer is: ", prompts);
}

// The transcript up to and including the n-th prompt of a run in which
// question 1 was right at once and question 2 never.
std::string transcript_to_prompt(std::size_t prompts) {
  return through_prompt(expected_transcript({1, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 3), prompts);
}

TEST(Interrupt, LeavesEveryLineWrittenBeforeIt) {
  StartedQuiz quiz = start_live_quiz();
  send(quiz, "\nC\nA\n");
  ASSERT_TRUE(wait_for_prompts(quiz, 3)) << quiz.shown;
  kill(quiz.pid, SIGINT);
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_EQ(run.output, transcript_to_prompt(3));
  EXPECT_EQ(run.errors, "");
}

TEST(OutputFailure, ReaderLeavingMidRunEndsWithCode101) {
  StartedQuiz quiz = start_live_quiz();
  send(quiz, "\n");
  ASSERT_TRUE(wait_for_prompts(quiz, 1)) << quiz.shown;
  EXPECT_EQ(quiz.shown, transcript_to_prompt(1));
  close_output(quiz);
  send(quiz, "C\nB\nA\n");
  const QuizRun run = finish_quiz(quiz);
  ASSERT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101);
  // The report alone, and nothing after it.
  EXPECT_TRUE(is_failure_report(run.errors, 101)) << run.errors;
}

// A quiz that spins instead of waiting never sleeps: these fail then.
TEST(NonBlocking, InputThatIsNotReadyYetIsWaitedFor) {
  StartedQuiz quiz = start_live_quiz(true);
  // Waiting at the first pause, with nothing in the pipe.
  ASSERT_TRUE(wait_until_asleep(quiz.pid)) << "the quiz does not wait for input";
  send(quiz, "\nC\nB\nA\nA\nD\n");
  // Waiting again at the prompt of question 6, the pipe empty once more.
  ASSERT_TRUE(wait_for_prompts(quiz, 6)) << quiz.shown;
  ASSERT_TRUE(wait_until_asleep(quiz.pid)) << "the quiz does not wait for input";
  send(quiz, "B\nC\nA\nB\nD\n\n");
  close_input(quiz);
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.output, golden_transcript());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
}

TEST(NonBlocking, OutputWithoutRoomIsWaitedFor) {
  // Every try used up: 324 lines, three times what the pipe holds, so the
  // quiz must wait for room before the test reads anything.
  StartedQuiz quiz = start_live_quiz(true);
  close_input(quiz);
  ASSERT_TRUE(wait_until_asleep(quiz.pid)) << "the quiz does not wait for room";
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.output, expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
}

// A process may poll no more descriptors than it may open: from now on every
// poll of the quiz fails with EINVAL.
void forbid_open_files(pid_t pid) {
  const rlimit none = {0, 0};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);
}

// A module's runtime waits for a stream itself (tools/wasi, in steps of a
// millisecond), with no wait call that could fail.
const char* waits_are_not_the_programs() {
  return program_is_wasm() ? "the runtime waits for a stream itself, with no call to fail"
                           : nullptr;
}

TEST(FailedWait, OnInputEndsWithTheWaitsErrorNumber) {
  if (waits_are_not_the_programs() != nullptr) GTEST_SKIP() << waits_are_not_the_programs();
  StartedQuiz quiz = start_live_quiz(true);
  ASSERT_TRUE(wait_for_shown(quiz, transcript_head())) << quiz.shown;
  ASSERT_EQ(quiz.shown, transcript_head());
  ASSERT_TRUE(wait_until_asleep(quiz.pid));
  forbid_open_files(quiz.pid);
  // The wait under way still ends; the next one fails.
  send(quiz, "\n");
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.exit_status, EINVAL);
  EXPECT_EQ(run.output, transcript_to_prompt(1));
  EXPECT_TRUE(is_failure_report(run.errors, EINVAL)) << run.errors;
}

TEST(FailedWait, OnOutputEndsWithCode101) {
  if (waits_are_not_the_programs() != nullptr) GTEST_SKIP() << waits_are_not_the_programs();
  QUIZ_NEED_TOOL(strace, "strace");
  // Every wait fails, as the one for room in the full output pipe must. The
  // input is an empty file, ended before the program starts, so that no
  // read waits.
  QuizSetup setup;
  setup.input_kind = InputKind::scratch_file;
  setup.output_non_blocking = true;
  setup.output_pipe_size = 4096;
  setup.wrapper = {strace, "-qq",
                   "-o",   "/dev/null",
                   "-e",   "trace=poll,ppoll",
                   "-e",   "inject=poll,ppoll:error=ENOMEM"};
  StartedQuiz quiz = start_quiz(setup);
  // Unread, the output pipe fills.
  EXPECT_TRUE(wait_for_end(quiz));
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.exit_status, 101);
  const std::string full = expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0);
  EXPECT_GT(run.output.size(), 0u);
  EXPECT_LT(run.output.size(), full.size());
  EXPECT_EQ(run.output, full.substr(0, run.output.size()));
  EXPECT_TRUE(is_failure_report(run.errors, 101)) << run.errors;
}

struct FileSizeCase {
  const char* name;
  OutputKind output;
  ErrorKind errors;
  InputKind input;
  std::int64_t limit;
  int code;
};

class FileSizeLimit : public testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeLimit, IsAFailureReportedAsItselfNotADeathBySignal) {
  const FileSizeCase& limited = GetParam();
  // A directory fails the read where a closed input cannot be given.
  const bool closed_input_given = closed_streams_cannot_be_given() == nullptr;
  const bool directory = limited.input == InputKind::closed && !closed_input_given;
  const int code = directory ? read_failure_status(EISDIR) : limited.code;
  QuizSetup setup;
  setup.input_kind = directory ? InputKind::directory : limited.input;
  setup.input = all_right_input() + "\n";
  setup.output_kind = limited.output;
  setup.error_kind = limited.errors;
  setup.file_size_limit = limited.limit;
  const QuizRun run = run_quiz(setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, code);
  const auto bytes = static_cast<std::size_t>(limited.limit);
  // A file keeps exactly the bytes that fitted.
  if (limited.output == OutputKind::file) {
    EXPECT_EQ(run.output, golden_transcript().substr(0, bytes));
  } else {
    EXPECT_EQ(run.output, transcript_head());
  }
  if (limited.errors == ErrorKind::file) {
    const std::string head = "Runtime error " + std::to_string(code) + " at $";
    ASSERT_LE(bytes, head.size());
    EXPECT_EQ(run.errors, head.substr(0, bytes));
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, code)) << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileSizeLimit,
    testing::Values(FileSizeCase{"OutputFileHoldsNothing", OutputKind::file, ErrorKind::pipe,
                                 InputKind::scratch_file, 0, 101},
                    FileSizeCase{"OutputFileFullWithinALine", OutputKind::file, ErrorKind::pipe,
                                 InputKind::scratch_file, 1000, 101},
                    FileSizeCase{"OutputAndErrorFilesFull", OutputKind::file, ErrorKind::file,
                                 InputKind::scratch_file, 10, 101},
                    FileSizeCase{"ErrorFileFullKeepsTheReadFailureCode", OutputKind::pipe,
                                 ErrorKind::file, InputKind::closed, 16, EBADF}),
    [](const testing::TestParamInfo<FileSizeCase>& info) { return info.param.name; });

// Where a long answer starts in the file, which decides how far its end lies
// from a page boundary when it outgrows the input buffer: glibc puts a mapped
// block 16 bytes into its page, so a line starting at byte `start` must move
// by (start - 16) mod 4096 bytes.
struct LongLineStart {
  const char* name;
  std::size_t start;
};

class LongLine : public testing::TestWithParam<LongLineStart> {};

TEST_P(LongLine, EveryReadIntoItLandsAtAPageBoundary) {
  QUIZ_NEED_TOOL(strace, "strace");
#ifdef QUIZ_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator places and moves the line as it likes";
#endif
  // Reads whose destination lies a few bytes past a page boundary copy slowly
  // on some processors.
  const std::string trace = temporary_path("raw-trace");
  QuizSetup setup;
  setup.input = std::string(GetParam().start - 1, 's') + "\n" + std::string(1'000'000, 'x') + "\n";
  setup.wrapper = {strace, "-qq", "-o", trace, "-e", "trace=read", "-e", "raw=read"};
  const QuizRun run = run_quiz(setup);
  EXPECT_EQ(run.exit_status, 0);
  std::string input_buffer;
  int into_the_line = 0;
  for (const TracedCall& call : traced_calls(trace)) {
    // read(0, 0x4b93e0, 0x10000)   = 0x10000
    if (!is_call_on(call, Call::read, 0)) continue;
    const std::string& destination = call.arguments[1];
    if (input_buffer.empty()) input_buffer = destination;
    if (destination == input_buffer) continue;
    ++into_the_line;
    EXPECT_EQ(std::stoull(destination, nullptr, 16) %
                  static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)),
              0u)
        << call.line;
  }
  // The line's first two blocks come through the input buffer.
  EXPECT_EQ(into_the_line, 14);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, LongLine,
    testing::Values(LongLineStart{"AlreadyAtABoundary", 16}, LongLineStart{"OneByteShort", 17},
                    LongLineStart{"FifteenBytesShort", 31}, LongLineStart{"SixteenBytesShort", 32},
                    LongLineStart{"OneBytePast", 15}, LongLineStart{"FifteenBytesPast", 1}),
    [](const testing::TestParamInfo<LongLineStart>& info) { return info.param.name; });

}  // namespace
