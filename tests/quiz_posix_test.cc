// Runs of the real program that need POSIX itself: a pseudo-terminal, an
// address-space limit, signals and a reader that goes away mid-run.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "failure_report.h"
#include "quiz_process.h"
#include "report_location.h"
#include "transcript.h"

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1024} * 1024;

// Bytes placed at an offset of a sparse file.
struct Mark {
  std::uint64_t offset;
  std::string bytes;
};

// A file of `size` bytes that holds `marks` and holes elsewhere, which read
// as zero bytes and cost no disk.
std::string sparse_file(const char* name, const std::vector<Mark>& marks, std::uint64_t size) {
  std::string path = temporary_path(name);
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (const Mark& mark : marks) {
    EXPECT_EQ(
        pwrite(descriptor, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)),
        static_cast<ssize_t>(mark.bytes.size()));
  }
  EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
  close(descriptor);
  return path;
}

// Why the program's address space cannot be limited here, or null when it
// can: the sanitizers, and qemu-user for another processor, reserve far more
// address space than these limits allow.
const char* address_space_unlimitable() {
#ifdef QUIZ_SANITIZED
  return "no address-space limit under the sanitizers";
#else
  if (started_through("qemu")) {
    return "no address-space limit under qemu-user, which reserves the guest's address space";
  }
  return nullptr;
#endif
}

// Runs the quiz on a sparse input file under an address-space limit.
QuizRun run_limited(const char* name, const std::vector<Mark>& marks, std::uint64_t input_size,
                    std::uint64_t address_space_limit) {
  QuizSetup setup;
  setup.input_kind = InputKind::path;
  setup.input_path = sparse_file(name, marks, input_size);
  setup.address_space_limit = address_space_limit;
  QuizRun run = run_quiz(setup);
  unlink(setup.input_path.c_str());
  return run;
}

TEST(Memory, AnswerLineBeyondTheAddressSpaceEndsWithCode203) {
  if (address_space_unlimitable() != nullptr) GTEST_SKIP() << address_space_unlimitable();
  const QuizRun run = run_limited("huge-answer", {{0, "\n"}}, 512 * mebibyte, 128 * mebibyte);
  EXPECT_EQ(run.exit_status, 203);
  EXPECT_TRUE(is_failure_report(run.errors, 203)) << run.errors;
  // Nothing follows the prompt the answer was typed at.
  const std::string expected = expected_transcript({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(run.output, expected.substr(0, expected.find("Your answer is: ") + 16));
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
  if (address_space_unlimitable() != nullptr) GTEST_SKIP() << address_space_unlimitable();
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

// Appends what `descriptor` gives next to `text`; false at its end or after
// a quiet spell.
bool read_more(int descriptor, std::string& text) {
  pollfd ready = {descriptor, POLLIN, 0};
  if (poll(&ready, 1, 10'000) <= 0) return false;
  char block[4096];
  const ssize_t count = read(descriptor, block, sizeof block);
  if (count <= 0) return false;
  text.append(block, static_cast<std::size_t>(count));
  return true;
}

// Reads the terminal until `text` has appeared.
bool wait_for(int terminal, const std::string& text, std::string& screen) {
  while (screen.find(text) == std::string::npos) {
    if (!read_more(terminal, screen)) return false;
  }
  return true;
}

TEST(Terminal, EachPromptIsOnTheScreenBeforeTheProgramWaits) {
  std::vector<std::string> words = quiz_command();
  std::vector<char*> arguments = argument_vector(words);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  guard_group(child);
  std::string screen;
  ASSERT_TRUE(wait_for(terminal, "upercase letter.", screen)) << screen;
  ASSERT_EQ(write(terminal, "\r", 1), 1);
  for (const char* key : key_letters) {
    // The answer is only typed once the prompt stands on the screen.
    const std::size_t seen = screen.size();
    std::string rest;
    ASSERT_TRUE(wait_for(terminal, "Your answer is: ", rest)) << screen << rest;
    screen += rest;
    ASSERT_EQ(screen.rfind("Your answer is: "), screen.size() - 16) << "output after the prompt";
    ASSERT_GT(screen.size(), seen);
    ASSERT_EQ(write(terminal, (std::string(key) + "\r").data(), 2), 2);
  }
  ASSERT_TRUE(wait_for(terminal, "Your final score is 30/30", screen)) << screen;
  ASSERT_EQ(write(terminal, "\r", 1), 1);
  const int status = finish_group(child);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A quiz running on pipes that the test drives as the run goes on.
struct LiveQuiz {
  pid_t pid = -1;
  int input = -1;   // the quiz's standard input
  int output = -1;  // its standard output
  int errors = -1;  // its standard error
  std::string shown;
};

// With `non_blocking`, the quiz's ends of its input and output pipes do not
// block, and its output pipe holds only 4 KiB. A `wrapper` command (strace,
// say) starts the quiz.
LiveQuiz start_live_quiz(bool non_blocking = false, std::vector<std::string> wrapper = {}) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> words = std::move(wrapper);
  const std::vector<std::string> command = quiz_command();
  words.insert(words.end(), command.begin(), command.end());
  std::vector<char*> arguments = argument_vector(words);
  int input[2];
  int output[2];
  int errors[2];
  EXPECT_EQ(pipe2(input, O_CLOEXEC) | pipe2(output, O_CLOEXEC) | pipe2(errors, O_CLOEXEC), 0);
  if (non_blocking) {
    EXPECT_EQ(fcntl(input[0], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(fcntl(output[1], F_SETFL, O_NONBLOCK), 0);
    EXPECT_EQ(fcntl(output[1], F_SETPIPE_SZ, 4096), 4096);
  }
  LiveQuiz quiz;
  quiz.pid = fork();
  if (quiz.pid == 0) {
    start_own_group();
    signal(SIGPIPE, SIG_DFL);
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(errors[1], 2);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  guard_group(quiz.pid);
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  quiz.input = input[1];
  quiz.output = output[0];
  quiz.errors = errors[0];
  return quiz;
}

void send(const LiveQuiz& quiz, const std::string& text) {
  EXPECT_EQ(write(quiz.input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Reads standard output until `prompts` prompts in all have been shown and
// the quiz waits at the last; false if it goes quiet before.
bool wait_for_prompts(LiveQuiz& quiz, std::size_t prompts) {
  const std::string prompt = "Your answer is: ";
  auto count = [&] {
    std::size_t seen = 0;
    for (std::size_t at = 0; (at = quiz.shown.find(prompt, at)) != std::string::npos; ++at) ++seen;
    return seen;
  };
  while (count() < prompts) {
    if (!read_more(quiz.output, quiz.shown)) return false;
  }
  return true;
}

std::string read_to_end(int descriptor) {
  std::string bytes;
  char block[4096];
  for (ssize_t size; (size = read(descriptor, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(size));
  }
  close(descriptor);
  return bytes;
}

// The transcript up to and including the n-th prompt of a run in which
// question 1 was right at once and question 2 never.
std::string transcript_to_prompt(std::size_t prompts) {
  return through_prompt(expected_transcript({1, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 3), prompts);
}

TEST(Interrupt, LeavesEveryLineWrittenBeforeIt) {
  LiveQuiz quiz = start_live_quiz();
  send(quiz, "\nC\nA\n");
  ASSERT_TRUE(wait_for_prompts(quiz, 3)) << quiz.shown;
  kill(quiz.pid, SIGINT);
  const int status = finish_group(quiz.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_EQ(quiz.shown + read_to_end(quiz.output), transcript_to_prompt(3));
  EXPECT_EQ(read_to_end(quiz.errors), "");
  close(quiz.input);
}

TEST(OutputFailure, ReaderLeavingMidRunEndsWithCode101) {
  LiveQuiz quiz = start_live_quiz();
  send(quiz, "\n");
  ASSERT_TRUE(wait_for_prompts(quiz, 1)) << quiz.shown;
  EXPECT_EQ(quiz.shown, transcript_to_prompt(1));
  close(quiz.output);
  send(quiz, "C\nB\nA\n");
  const int status = finish_group(quiz.pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 101);
  // The report alone, and nothing after it.
  const std::string errors = read_to_end(quiz.errors);
  EXPECT_TRUE(is_failure_report(errors, 101)) << errors;
  close(quiz.input);
}

// The quiz's exit status, or -1 when it ended by a signal. A quiz still
// running after 30 s is stuck (spinning, say) and is killed.
int wait_for_exit_status(const LiveQuiz& quiz) {
  const auto process = static_cast<int>(syscall(SYS_pidfd_open, quiz.pid, 0));
  pollfd ended = {process, POLLIN, 0};
  if (process < 0 || poll(&ended, 1, 30'000) != 1) {
    ADD_FAILURE() << "the quiz did not end; killed";
    kill(-quiz.pid, SIGKILL);
  }
  if (process >= 0) close(process);
  const int status = finish_group(quiz.pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A quiz that spins instead of waiting never sleeps: these fail then.
TEST(NonBlocking, InputThatIsNotReadyYetIsWaitedFor) {
  LiveQuiz quiz = start_live_quiz(true);
  // Waiting at the first pause, with nothing in the pipe.
  ASSERT_TRUE(wait_until_asleep(quiz.pid)) << "the quiz does not wait for input";
  send(quiz, "\nC\nB\nA\nA\nD\n");
  // Waiting again at the prompt of question 6, the pipe empty once more.
  ASSERT_TRUE(wait_for_prompts(quiz, 6)) << quiz.shown;
  ASSERT_TRUE(wait_until_asleep(quiz.pid)) << "the quiz does not wait for input";
  send(quiz, "B\nC\nA\nB\nD\n\n");
  close(quiz.input);
  EXPECT_EQ(quiz.shown + read_to_end(quiz.output), golden_transcript());
  EXPECT_EQ(read_to_end(quiz.errors), "");
  EXPECT_EQ(wait_for_exit_status(quiz), 0);
}

TEST(NonBlocking, OutputWithoutRoomIsWaitedFor) {
  // Every try used up: 324 lines, three times what the pipe holds, so the
  // quiz must wait for room before the test reads anything.
  LiveQuiz quiz = start_live_quiz(true);
  close(quiz.input);
  ASSERT_TRUE(wait_until_asleep(quiz.pid)) << "the quiz does not wait for room";
  EXPECT_EQ(read_to_end(quiz.output), expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0));
  EXPECT_EQ(read_to_end(quiz.errors), "");
  EXPECT_EQ(wait_for_exit_status(quiz), 0);
}

// A process may poll no more descriptors than it may open: from now on every
// poll of the quiz fails with EINVAL.
void forbid_open_files(pid_t pid) {
  const rlimit none = {0, 0};
  ASSERT_EQ(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);
}

TEST(FailedWait, OnInputEndsWithTheWaitsErrorNumber) {
  LiveQuiz quiz = start_live_quiz(true);
  while (quiz.shown.size() < transcript_head().size() && read_more(quiz.output, quiz.shown)) {
  }
  ASSERT_EQ(quiz.shown, transcript_head());
  ASSERT_TRUE(wait_until_asleep(quiz.pid));
  forbid_open_files(quiz.pid);
  // The wait under way still ends; the next one fails.
  send(quiz, "\n");
  EXPECT_EQ(wait_for_exit_status(quiz), EINVAL);
  EXPECT_EQ(quiz.shown + read_to_end(quiz.output), transcript_to_prompt(1));
  const std::string errors = read_to_end(quiz.errors);
  EXPECT_TRUE(is_failure_report(errors, EINVAL)) << errors;
  close(quiz.input);
}

TEST(FailedWait, OnOutputEndsWithCode101) {
  QUIZ_SKIP_WITHOUT_STRACE();
  // Every wait fails, as the one for room in the full output pipe must.
  LiveQuiz quiz = start_live_quiz(true, {strace, "-qq", "-o", "/dev/null", "-e", "trace=poll,ppoll",
                                         "-e", "inject=poll,ppoll:error=ENOMEM"});
  close(quiz.input);
  EXPECT_EQ(wait_for_exit_status(quiz), 101);
  const std::string written = read_to_end(quiz.output);
  const std::string full = expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0);
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), full.size());
  EXPECT_EQ(written, full.substr(0, written.size()));
  const std::string errors = read_to_end(quiz.errors);
  EXPECT_TRUE(is_failure_report(errors, 101)) << errors;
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
  QuizSetup setup;
  setup.input_kind = limited.input;
  setup.input = all_right_input() + "\n";
  setup.output_kind = limited.output;
  setup.error_kind = limited.errors;
  setup.file_size_limit = limited.limit;
  const QuizRun run = run_quiz(setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, limited.code);
  const auto bytes = static_cast<std::size_t>(limited.limit);
  // A file keeps exactly the bytes that fitted.
  if (limited.output == OutputKind::file) {
    EXPECT_EQ(run.output, golden_transcript().substr(0, bytes));
  } else {
    EXPECT_EQ(run.output, transcript_head());
  }
  if (limited.errors == ErrorKind::file) {
    const std::string head = "Runtime error " + std::to_string(limited.code) + " at $";
    ASSERT_LE(bytes, head.size());
    EXPECT_EQ(run.errors, head.substr(0, bytes));
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, limited.code)) << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileSizeLimit,
    testing::Values(FileSizeCase{"OutputFileHoldsNothing", OutputKind::file, ErrorKind::pipe,
                                 InputKind::file, 0, 101},
                    FileSizeCase{"OutputFileFullWithinALine", OutputKind::file, ErrorKind::pipe,
                                 InputKind::file, 1000, 101},
                    FileSizeCase{"OutputAndErrorFilesFull", OutputKind::file, ErrorKind::file,
                                 InputKind::file, 10, 101},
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
  QUIZ_SKIP_WITHOUT_STRACE();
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
  for (const std::string& line : trace_lines(trace)) {
    // read(0, 0x4b93e0, 0x10000)   = 0x10000
    if (line.rfind("read(0, ", 0) != 0) continue;
    const std::string destination = line.substr(8, line.find(',', 8) - 8);
    if (input_buffer.empty()) input_buffer = destination;
    if (destination == input_buffer) continue;
    ++into_the_line;
    EXPECT_EQ(std::stoull(destination, nullptr, 16) %
                  static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)),
              0u)
        << line;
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

// The reads the program makes before its first of standard input (the
// dynamic loader's, a sanitizer's), counted once under strace.
int reads_before_input() {
  const std::string trace = temporary_path("trace");
  QuizSetup setup;
  setup.wrapper = {strace, "-o", trace, "-e", "trace=read"};
  run_quiz(setup);
  int reads = 0;
  for (const std::string& line : trace_lines(trace)) {
    if (line.rfind("read(0,", 0) == 0) break;
    reads += line.rfind("read(", 0) == 0;
  }
  return reads;
}

struct InjectedReadCase {
  const char* name;
  std::string input;       // a file, read whole by the first read
  int failing_read;        // of standard input, from 1
  std::string delivered;   // all that standard output holds at the failure
  const char* function;    // the driver's call that was reading...
  bool last_of_its_calls;  // ...main's last call to it, else its first
};

TEST(InjectedReadFailure, NamesTheDriversCallAndIsTheSameOnEveryRun) {
  QUIZ_SKIP_WITHOUT_STRACE();
  const int loader_reads = reads_before_input();
  const std::string golden = golden_transcript();
  const std::vector<InjectedReadCase> cases = {
      {"FirstPause", "", 1, transcript_head(), "skip_line", false},
      {"Answer", "\n", 2, through_prompt(golden, 1), "read_line", false},
      {"LastPause", all_right_input(), 2, golden, "skip_line", true},
  };
  std::set<std::string> reports;
  for (const InjectedReadCase& injected : cases) {
    SCOPED_TRACE(injected.name);
    QuizSetup setup;
    setup.input = injected.input;
    setup.wrapper = {
        strace,
        "-qq",
        "-o",
        "/dev/null",
        "-e",
        "trace=read",
        "-e",
        "inject=read:error=EIO:when=" + std::to_string(loader_reads + injected.failing_read)};
    const QuizRun run = run_quiz(setup);
    EXPECT_EQ(run.exit_status, EIO);
    EXPECT_EQ(run.output, injected.delivered);
    EXPECT_TRUE(is_failure_report(run.errors, EIO)) << run.errors;
    EXPECT_EQ(run_quiz(setup).errors, run.errors) << "another run, another location";
    std::string why;
    EXPECT_TRUE(location_ends_a_call_in_main(run.errors, why)) << why;
    const std::vector<int> lines = driver_lines_calling(injected.function);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(reported_driver_line(run.errors, why),
              injected.last_of_its_calls ? lines.back() : lines.front())
        << why;
    reports.insert(run.errors);
  }
  EXPECT_EQ(reports.size(), cases.size()) << "two calls share a location";
}

}  // namespace
