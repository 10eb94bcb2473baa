// The real program, run as a user would: answers from files and pipes,
// standard output to pipes and files, and streams that fail.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "expected/failure_report.h"
#include "expected/transcript.h"
#include "harness/program.h"
#include "harness/report_location.h"
#include "harness/run.h"
#include "harness/scratch.h"

namespace {

std::string lines(const std::vector<std::string>& answers, const char* line_break = "\n") {
  std::string text;
  for (const std::string& answer : answers) text += answer + line_break;
  return text;
}

// The right letters of the questions from `first` (0-based) to the last.
std::vector<std::string> keys_from(std::size_t first) {
  return {key_letters.begin() + first, key_letters.end()};
}

std::vector<std::string> all_keys() {
  return keys_from(0);
}

std::size_t count_lines(const std::string& transcript) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = transcript.find("\r\n", at)) != std::string::npos; at += 2)
    ++count;
  return count;
}

bool under_wine() {
  return started_through("wine");
}

QuizRun run_with_input(const std::string& input) {
  QuizSetup setup;
  setup.input = input;
  return run_quiz(setup);
}

void expect_complete_run(const QuizRun& run, const std::array<int, 10>& tries, int score) {
  EXPECT_EQ(run.output, expected_transcript(tries, score));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
}

struct ScoringCase {
  const char* name;
  std::vector<std::string> answers;  // every try, in order
  std::array<int, 10> tries;         // how often each question is shown
  int score;
  std::size_t line_count;
};

class Scoring : public testing::TestWithParam<ScoringCase> {};

TEST_P(Scoring, WritesTheTranscriptAndScore) {
  const ScoringCase& scoring = GetParam();
  const QuizRun run = run_with_input(lines({"start"}) + lines(scoring.answers) + lines({"end"}));
  expect_complete_run(run, scoring.tries, scoring.score);
  EXPECT_EQ(count_lines(run.output), scoring.line_count);
}

std::vector<std::string> repeated(const std::string& answer, std::size_t count) {
  return std::vector<std::string>(count, answer);
}

std::vector<std::string> joined(const std::vector<std::vector<std::string>>& parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Scoring,
    testing::Values(
        ScoringCase{"EveryFirstAnswerRight", all_keys(), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 30, 84},
        ScoringCase{"NeverRight", repeated("X", 40), {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0, 324},
        ScoringCase{"RightOnTriesOneToFour",
                    joined({{"C"},
                            {"A", "B"},
                            {"B", "C", "A"},
                            {"B", "C", "D", "A"},
                            {"D", "B", "C", "A", "B", "D"}}),
                    {1, 2, 3, 4, 1, 1, 1, 1, 1, 1},
                    24,
                    3 + 8 * 16 + 1},
        ScoringCase{"FirstQuestionBThenC",
                    joined({{"B", "C"}, keys_from(1)}),
                    {2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                    29,
                    92},
        // Nothing is trimmed or case-folded, and a whole option line is no letter.
        ScoringCase{"OnlyTheExactLetterCounts",
                    joined({{"c", " C", "C ", "CC"},
                            {"b", "B ", "B"},
                            {"", "A"},
                            {"A. {}", "A"},
                            {"C. Random(100)+1", "\tD", "D"},
                            keys_from(5)}),
                    {4, 3, 2, 2, 3, 1, 1, 1, 1, 1},
                    0 + 1 + 2 + 2 + 1 + 15,
                    3 + 8 * 19 + 1}),
    [](const testing::TestParamInfo<ScoringCase>& info) { return info.param.name; });

TEST(Transcript, GoldenHoldsEveryTextOfTheBank) {
  const QuizRun run = run_with_input(lines({""}) + lines(all_keys()) + lines({""}));
  EXPECT_EQ(run.output, golden_transcript());
}

TEST(Arguments, AreIgnored) {
  QuizSetup setup;
  setup.input = lines({""}) + lines(all_keys()) + lines({""});
  setup.arguments = {"--help", "-v", "answers.txt"};
  expect_complete_run(run_quiz(setup), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 30);
}

// A complete run from a file of these bytes, its tries per question and score.
struct InputCase {
  const char* name;
  std::string input;
  std::array<int, 10> tries;
  int score;
};

class Inputs : public testing::TestWithParam<InputCase> {};

TEST_P(Inputs, GiveTheirRun) {
  expect_complete_run(run_with_input(GetParam().input), GetParam().tries, GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Inputs,
    testing::Values(
        // "C" at the first pause would answer question 1 if it were kept.
        InputCase{"LinesAtBothPausesAreThrownAway",
                  lines({"C"}) + lines(joined({{"B"}, all_keys()})) + lines({"C", "C"}),
                  {2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  29},
        InputCase{"EmptyInputUsesUpEveryTry", "", {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0},
        InputCase{"InputThatRunsOutKeepsThePointsEarned",
                  lines({""}) + lines({"C", "A", "B", "A"}),
                  {1, 2, 1, 4, 4, 4, 4, 4, 4, 4},
                  3 + 2 + 3},
        // The end mark stops reading for good, even with lines after it.
        InputCase{"EndMarkEndsTheInput",
                  lines({""}) + "C\nB\x1a\nA\nA\n",
                  {1, 1, 4, 4, 4, 4, 4, 4, 4, 4},
                  6},
        // "D\n\r" holds an empty line, the first (wrong) try of question 6.
        InputCase{"CrLfLfAndLoneCrAllEndAnAnswer",
                  "start\r\nC\r\nB\nA\rA\r\nD\n\rB\nC\rA\r\nB\nD\r",
                  {1, 1, 1, 1, 1, 2, 1, 1, 1, 1},
                  29},
        InputCase{"AThousandByteAnswerIsOneWrongAnswer",
                  lines({"", std::string(1000, 'C'), "C"}) + lines(keys_from(1)),
                  {2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  29}),
    [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

TEST(Pipe, InputInSmallPiecesGivesTheSameRun) {
  QuizSetup setup;
  setup.input_kind = InputKind::pipe;
  setup.input_pieces = {"sta", "rt\r", "\nC",         "\r", "\n",    "B\r",
                        "\nA", "\n",   "A",           "\r", "D\r\n", "B\r\n",
                        "C",   "\r\n", "A\r\nB\r\nD", "\r", "\n",    "end\r\n"};
  expect_complete_run(run_quiz(setup), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 30);
}

TEST(Pipe, ClosedByItsWriterIsTheEndOfInput) {
  QuizSetup setup;
  setup.input_kind = InputKind::pipe;
  setup.input_pieces = {"\n", "C\n"};
  expect_complete_run(run_quiz(setup), {1, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 3);
}

// A line that ends at a CR with nothing after it yet is answered at once, as
// a peer that sends a lone CR and waits for the next question needs; an LF
// that comes next, in a later write, is the rest of that line break.
struct LoneCrCase {
  const char* name;
  const char* next;  // sent before each line but the first, once its question shows
};

class LoneCr : public testing::TestWithParam<LoneCrCase> {};

TEST_P(LoneCr, EndsEachLineAtOnceOnAPipe) {
  QuizSetup setup;
  setup.input_kind = InputKind::pipe;
  StartedQuiz quiz = start_quiz(setup);
  EXPECT_TRUE(play_right_answers(quiz, "\r", GetParam().next)) << quiz.shown;
  close_input(quiz);
  const QuizRun run = finish_quiz(quiz);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, golden_transcript());
  EXPECT_EQ(run.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Breaks, LoneCr,
                         testing::Values(LoneCrCase{"Alone", ""},
                                         LoneCrCase{"ItsLfInTheNextWrite", "\n"}),
                         [](const testing::TestParamInfo<LoneCrCase>& info) {
                           return info.param.name;
                         });

// The same where a file's first block ends at the CR of a CR LF: at the
// first pause, and at an answer (a wrong one, its LF the next block's first
// byte, which is no empty answer).
TEST(LoneCr, AtTheEndOfAFilesBlockIsHalfOfACrLf) {
  constexpr std::size_t block = 65536;
  const std::string pause = std::string(block - 1, 'x') + "\r\n";
  expect_complete_run(run_with_input(pause + lines(all_keys())), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                      30);
  const std::string answer = "\n" + std::string(block - 2, 'x') + "\r\n";
  expect_complete_run(run_with_input(answer + lines(all_keys())), {2, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                      29);
}

// As a program started by a network service has its streams.
TEST(Socket, AsInputAndOutputGivesTheSameRun) {
  QuizSetup setup;
  setup.input_kind = InputKind::socket;
  setup.output_kind = OutputKind::socket;
  setup.input_pieces = {"\n", "C\nB\n", "A\nA\nD\nB\nC\nA\nB\nD\n", "\n"};
  expect_complete_run(run_quiz(setup), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 30);
}

TEST(OutputFile, HoldsExactlyTheTranscript) {
  QuizSetup setup;
  setup.input = lines({""}) + lines(all_keys()) + lines({""});
  setup.output_kind = OutputKind::file;
  expect_complete_run(run_quiz(setup), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 30);
}

TEST(OutputClose, OfAnOutputSharedWithStandardErrorEndsTheRunWell) {
  QuizSetup setup;
  setup.input = all_right_input();
  setup.error_kind = ErrorKind::output;
  const QuizRun run = run_quiz(setup);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, golden_transcript());
}

// A long answer is held in memory once, never copied as it grows, also on
// Windows; the limit leaves a tenth of the line for the growth's slack and
// the rest of the program.
TEST(LongLines, AnAnswerOf128MebibytesIsHeldOnce) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  constexpr std::uint64_t line = (std::uint64_t{128} << 20) + 1;
  // Zeros, which are answer bytes like any other, as a sparse file.
  const QuizRun run = run_quiz_on_file({}, sparse_file("long-answer", {{0, "\n"}}, 1 + line));
  EXPECT_EQ(run.exit_status, 0);
  QuizSetup no_answer;
  no_answer.input = "\n";
  const QuizRun baseline = run_quiz(no_answer);
  EXPECT_EQ(baseline.exit_status, 0);
  EXPECT_LE(run.peak_bytes, baseline.peak_bytes + line + line / 10)
      << "the peak over a run without the answer: " << run.peak_bytes - baseline.peak_bytes;
}

// The peak resident set of a run on the input file `path`, which is removed.
std::uint64_t peak_of_run_on(const std::string& path) {
  const QuizRun run = run_quiz_on_file({}, path);
  EXPECT_EQ(run.exit_status, 0);
  return run.peak_bytes;
}

// For each of the first `questions` questions, `wrong` answers of `size`
// zero bytes and then the right one, each on its line, after the first
// pause's line. The right answer is the one each question keeps.
std::string answers_file(const char* name, std::size_t questions, int wrong, std::uint64_t size) {
  std::vector<Mark> marks = {{0, "\n"}};
  std::uint64_t at = 1;
  for (std::size_t question = 0; question < questions; ++question) {
    for (int answer = 0; answer < wrong; ++answer) {
      marks.push_back({at + size, "\n"});
      at += size + 1;
    }
    marks.push_back({at, std::string(key_letters[question]) + "\n"});
    at += 2;
  }
  return sparse_file(name, marks, at);
}

// What wine itself may add to one run's peak and not another's: the first
// time a long answer's reservation lies at a new place, wine's bookkeeping of
// its pages, a byte for each page of a reservation as large as the commit
// limit (memory and swap), takes that much resident memory (6.2 MB here, in
// 40 runs four at a time). Nothing natively.
std::uint64_t wine_bookkeeping_of_a_reservation() {
  if (!started_through("wine")) return 0;
  std::ifstream meminfo("/proc/meminfo");
  std::uint64_t kibibytes = 0;
  for (std::string field; meminfo >> field;) {
    std::uint64_t value = 0;
    meminfo >> value;
    if (field == "MemTotal:" || field == "SwapTotal:") kibibytes += value;
  }
  return kibibytes * 1024 / 4096;
}

// Each wrong answer's memory is given back before the next try reads
// another: a run of several long answers in a row, or of many just beyond
// the largest that the heap holds, peaks as a run of two of them does. (Not
// of one: wine's bookkeeping of the address space grows by megabytes the
// first time a reservation lies at a new place, and the second answer's
// does, while the first still holds its own.) Answers kept instead would
// add 64 MiB, or 29 MB over the many.
TEST(LongLines, EachWrongAnswerGivesItsMemoryBack) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  struct Answers {
    const char* name;
    std::size_t questions;  // each with three wrong answers of `size` bytes
    std::uint64_t size;
  };
  const Answers runs[] = {
      {"SeveralLong", 1, 64 * mebibyte},
      {"ManyInTheHeap", 10, std::uint64_t{900} * 1024},
      {"ManyJustBeyondTheHeap", 10, mebibyte + 65536},
  };
  for (const Answers& answers : runs) {
    SCOPED_TRACE(answers.name);
    const std::uint64_t two = peak_of_run_on(answers_file("two-answers", 1, 2, answers.size));
    const std::uint64_t peak =
        peak_of_run_on(answers_file(answers.name, answers.questions, 3, answers.size));
    EXPECT_LE(peak, two + answers.size / 10 + mebibyte + wine_bookkeeping_of_a_reservation())
        << "the peak over a run of two such answers: "
        << static_cast<double>(peak) - static_cast<double>(two);
  }
}

// An answer of bytes beyond ASCII, from a file, costs what one of ASCII
// does.
TEST(LongLines, AnAnswerBeyondAsciiCostsWhatAnAsciiOneDoes) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  constexpr std::uint64_t line = std::uint64_t{64} << 20;
  const std::uint64_t ascii =
      peak_of_run_on(sparse_file("ascii-answer", {{0, "\n"}, {line + 1, "\n"}}, line + 2));
  const std::string path = temporary_path("accented-answer");
  {
    std::ofstream file(path, std::ios::binary);
    file << '\n';
    const std::string accents(1 << 20, '\xe9');
    for (std::uint64_t written = 0; written < line; written += accents.size()) file << accents;
    file << '\n';
  }
  const std::uint64_t accented = peak_of_run_on(path);
  EXPECT_LE(accented, ascii + line / 20) << "over the ASCII answer's peak: " << accented - ascii;
}

// A long answer in an address space far smaller than what the system could
// commit, as under a limit of the process's address space: it is held all
// the same, in a smaller reservation.
TEST(LongLines, AnAnswerFitsAnAddressSpaceSmallerThanMemory) {
  QUIZ_SKIP_UNLESS_MEMORY_IS_THE_PROGRAMS();
  constexpr std::uint64_t line = std::uint64_t{2} << 20;
  QuizSetup limited;
  limited.address_space_limit = std::uint64_t{3} << 30;
  const QuizRun run =
      run_quiz_on_file(limited, sparse_file("long-answer-limited", {{0, "\n"}}, 1 + line));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
}

struct FailureCase {
  const char* name;
  InputKind input;
  OutputKind output;
  int code;       // the exit status and code of the report
  int wine_code;  // the same for the Windows program under wine
};

class Failure : public testing::TestWithParam<FailureCase> {};

TEST_P(Failure, EndsWithTheReportAndTheCode) {
  const FailureCase& failure = GetParam();
  const bool closed = failure.input == InputKind::closed || failure.output == OutputKind::closed;
  if (closed && closed_streams_cannot_be_given() != nullptr) {
    GTEST_SKIP() << closed_streams_cannot_be_given();
  }
  // A write's failure is 101 whatever the error; a read's has the error's code.
  const int code = under_wine()          ? failure.wine_code
                   : failure.code == 101 ? 101
                                         : read_failure_status(failure.code);
  QuizSetup setup;
  setup.input_kind = failure.input;
  setup.input = lines(all_keys());
  setup.output_kind = failure.output;
  const QuizRun run = run_quiz(setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, code);
  EXPECT_TRUE(is_failure_report(run.errors, code)) << run.errors;
  // A failed read comes at the first pause: the head was written and nothing after it.
  const bool output_works = failure.output == OutputKind::pipe;
  EXPECT_EQ(run.output, output_works ? transcript_head() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Failure,
    testing::Values(
        FailureCase{"OutputFullDevice", InputKind::scratch_file, OutputKind::full_device, 101, 101},
        FailureCase{"OutputClosed", InputKind::scratch_file, OutputKind::closed, 101, 101},
        FailureCase{"OutputPipeWithoutReader", InputKind::scratch_file,
                    OutputKind::pipe_without_reader, 101, 101},
        FailureCase{"InputClosed", InputKind::closed, OutputKind::pipe, 9, 1},
        FailureCase{"InputDirectory", InputKind::directory, OutputKind::pipe, 21, 1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(Failure, ReportLostOnAFailingStandardErrorKeepsTheCode) {
  // Where no stream can be closed, a directory fails the read and a full
  // device the write.
  const bool closed_given = closed_streams_cannot_be_given() == nullptr;
  for (const ErrorKind errors : {ErrorKind::closed, ErrorKind::full_device}) {
    // Wine's own start-up takes over a closed descriptor 2 (and upsets its
    // server), so under wine only a full standard error is tried.
    if (errors == ErrorKind::closed && (under_wine() || !closed_given)) continue;
    QuizSetup read_failure;
    read_failure.input_kind = closed_given ? InputKind::closed : InputKind::directory;
    read_failure.error_kind = errors;
    const QuizRun run = run_quiz(read_failure);
    EXPECT_EQ(run.exit_status, under_wine() ? 1 : closed_given ? 9 : read_failure_status(EISDIR));
    EXPECT_EQ(run.output, transcript_head());
    QuizSetup write_failure;
    write_failure.output_kind = closed_given ? OutputKind::closed : OutputKind::full_device;
    write_failure.error_kind = errors;
    EXPECT_EQ(run_quiz(write_failure).exit_status, 101);
  }
}

// The line of main's `nth` call (from 1) to `function`, in source order.
int driver_line_calling(const std::string& function, std::size_t nth) {
  const std::vector<int> lines = driver_lines_calling(function);
  EXPECT_GE(lines.size(), nth) << function;
  return lines.size() < nth ? 0 : lines[nth - 1];
}

// The driver line the report names; its location must be exactly the byte
// before the driver's call returns.
int reported_line(const std::string& report) {
  std::string why;
  EXPECT_TRUE(location_ends_a_call_in_main(report, why)) << why;
  const int number = reported_driver_line(report, why);
  EXPECT_GT(number, 0) << why;
  return number;
}

// A report names the driver's call by the return address of the console
// operation's own frame, so every operation the driver uses must be called
// from main, not inlined into it, however the program was optimised.
TEST(Location, EveryConsoleOperationIsCalledFromMain) {
  QUIZ_NEED_DEBUG_INFORMATION();
  for (const char* operation :
       {"write_text", "end_line", "write_int", "read_line", "skip_line", "close_output"}) {
    EXPECT_FALSE(driver_lines_calling(operation).empty())
        << "main has no call to " << operation << ": inlined into it?";
  }
}

TEST(Location, NamesTheDriverLineAndIsStableAcrossRuns) {
  QUIZ_NEED_DEBUG_INFORMATION();
  // The first pause is main's first skip_line(); the banner's end of line is
  // its first end_line().
  const int first_pause = driver_line_calling("skip_line", 1);
  const int banner_end = driver_line_calling("end_line", 1);
  QuizSetup read_failure;
  // A directory fails the read where a closed input cannot be given.
  read_failure.input_kind =
      closed_streams_cannot_be_given() == nullptr ? InputKind::closed : InputKind::directory;
  QuizSetup write_failure;
  write_failure.output_kind = OutputKind::full_device;
  const std::string read_report = run_quiz(read_failure).errors;
  EXPECT_EQ(run_quiz(read_failure).errors, read_report);
  EXPECT_EQ(reported_line(read_report), first_pause) << read_report;
  const std::string write_report = run_quiz(write_failure).errors;
  EXPECT_EQ(run_quiz(write_failure).errors, write_report);
  EXPECT_EQ(reported_line(write_report), banner_end) << write_report;
}

TEST(Location, TellsApartCallsOnAdjacentLines) {
  QUIZ_NEED_DEBUG_INFORMATION();
  // An output file whose size limit refuses the banner fails at the banner's
  // end_line(); one that holds the banner and no more fails at the next
  // end_line(), which makes the empty line on the line below.
  const int banner_end = driver_line_calling("end_line", 1);
  const int empty_line = driver_line_calling("end_line", 2);
  ASSERT_NE(banner_end, empty_line);
  const std::size_t banner_size = golden_transcript().find("\r\n") + 2;
  struct Limited {
    std::size_t limit;
    int line;
  };
  for (const Limited limited : {Limited{0, banner_end}, Limited{banner_size - 1, banner_end},
                                Limited{banner_size, empty_line}}) {
    SCOPED_TRACE("file size limit " + std::to_string(limited.limit));
    QuizSetup setup;
    setup.input = all_right_input();
    setup.output_kind = OutputKind::file;
    setup.file_size_limit = static_cast<std::int64_t>(limited.limit);
    const QuizRun run = run_quiz(setup);
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_TRUE(is_failure_report(run.errors, 101)) << run.errors;
    EXPECT_EQ(run.output, golden_transcript().substr(0, limited.limit));
    EXPECT_EQ(reported_line(run.errors), limited.line) << run.errors;
  }
}

}  // namespace
