// The Windows program on the streams a Windows program makes for it: pipes
// from CreatePipe and named pipes whose other end closes, files opened for
// reading only, for writing only and at their end, NUL, and handles that
// refuse to be read or written, through the Windows test launcher; and under
// strace, the read errors that the system reports and the size of the blocks
// it is asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected/failure_report.h"
#include "expected/transcript.h"
#include "harness/program.h"
#include "harness/run.h"
#include "harness/scratch.h"
#include "harness/strace.h"

namespace {

// These runs watch what only the Windows program does.
testing::Environment* const windows_program_only =
    testing::AddGlobalTestEnvironment(new WindowsProgramOnly);

// A scratch file holding `bytes`.
std::string file_of(const char* name, const std::string& bytes) {
  std::string path = temporary_path(name);
  write_file(path, bytes);
  return path;
}

enum class Expected {
  complete,   // the transcript of the all-right run, status 0
  all_empty,  // every answer empty, as at the end of input at once, status 0
  nothing,    // no output, status 0
  head,       // the head, then a failure at the first pause
  no_output,  // a failure at the first write
};

struct StreamCase {
  const char* name;
  std::string input;   // the launcher's input kind; "FILE" stands for the answers' file
  std::string output;  // its output kind; "FILE" for a scratch output file
  Expected expected;
  int code = 0;                 // the exit status and the report's code
  std::string output_before{};  // what the output file holds before the run
};

class WindowsStreams : public testing::TestWithParam<StreamCase> {};

// `kind` with "FILE" replaced by the Windows path of `path`.
std::string launch_argument(const std::string& kind, const std::string& path) {
  const std::size_t at = kind.find("FILE");
  if (at == std::string::npos) return kind;
  return kind.substr(0, at) + windows_path(path) + kind.substr(at + 4);
}

TEST_P(WindowsStreams, GiveTheTranscriptTheStatusAndTheReport) {
  const StreamCase& stream = GetParam();
  QUIZ_NEED(!windows_launcher().empty(), "QUIZ_WINDOWS_LAUNCHER names no launcher");
  const std::string answers = file_of("answers", all_right_input());
  const std::string output_file = file_of("launched-output", stream.output_before);
  QuizSetup setup;
  setup.windows_launch = {launch_argument(stream.input, answers),
                          launch_argument(stream.output, output_file)};
  const QuizRun run = run_quiz(setup);
  const bool to_file =
      stream.output.rfind("file:", 0) == 0 || stream.output.rfind("append:", 0) == 0;
  const std::string shown = to_file ? read_file(output_file) : run.output;
  unlink(answers.c_str());
  unlink(output_file.c_str());

  EXPECT_EQ(run.exit_status, stream.code);
  if (stream.code == 0) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_TRUE(is_failure_report(run.errors, stream.code)) << run.errors;
  }
  std::string expected;
  switch (stream.expected) {
    case Expected::complete:
      expected = golden_transcript();
      break;
    case Expected::all_empty:
      expected = expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0);
      break;
    case Expected::head:
      expected = transcript_head();
      break;
    case Expected::nothing:
    case Expected::no_output:
      break;
  }
  EXPECT_EQ(shown, stream.output_before + expected);
}

INSTANTIATE_TEST_SUITE_P(
    Launched, WindowsStreams,
    testing::Values(
        // A writer that closes its end is the end of input, not a failure.
        StreamCase{"AnonymousPipes", "pipe:FILE", "pipe", Expected::complete},
        StreamCase{"NamedPipes", "named-pipe:FILE", "named-pipe", Expected::complete},
        StreamCase{"FilesForReadingAndForWriting", "file:FILE", "file:FILE", Expected::complete},
        StreamCase{"OutputAppendedAtItsEnd", "file:FILE", "append:FILE", Expected::complete, 0,
                   "an earlier run\r\n"},
        StreamCase{"NulInputEndsAtOnce", "nul", "pipe", Expected::all_empty},
        StreamCase{"NulOutputTakesEverything", "file:FILE", "nul", Expected::nothing},
        // ERROR_ACCESS_DENIED, 5, both ways; a refused write is always 101.
        StreamCase{"InputThatCannotBeRead", "write-only:FILE", "pipe", Expected::head, 5},
        StreamCase{"OutputThatRefusesWrites", "file:FILE", "read-only:FILE", Expected::no_output,
                   101},
        // The reader goes away at the first pause; the next line is refused.
        StreamCase{"ReaderThatClosesItsEnd", "pipe:FILE",
                   "closing-pipe:" + std::to_string(transcript_head().size()), Expected::head,
                   101}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// Memory that runs out: wine commits a Windows program's memory by making
// its pages writable, which a limit of the process's data counts, while
// reserved address space costs none of it. So under such a limit a line
// longer than can be committed ends with 203 after its prompt, and is never
// written beyond its room.
TEST(WindowsMemory, AnAnswerBeyondWhatCanBeCommittedEndsWithCode203) {
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  QuizSetup limited;
  limited.data_limit = 256 * mebibyte;
  const QuizRun run =
      run_quiz_on_file(limited, sparse_file("beyond-memory", {{0, "\n"}}, 1024 * mebibyte));
  EXPECT_EQ(run.exit_status, 203);
  EXPECT_TRUE(is_failure_report(run.errors, 203)) << run.errors;
  EXPECT_EQ(run.output, through_prompt(golden_transcript(), 1));
}

// Read errors that the system reports, made with strace on the reads of the
// input file, which wine turns into Windows error numbers: each ends the run
// with its code, the mapped ones with the code they map to.
TEST(WindowsReadFailure, EndsWithTheCodeOfItsErrorNumber) {
  QUIZ_NEED_TOOL(strace, "strace");
  struct Injected {
    const char* error;  // what the read's system call fails with
    int code;           // the Windows error number's code
  };
  const Injected failures[] = {
      {"EIO", 152},      // ERROR_NOT_READY, 21, mapped
      {"EEXIST", 162},   // ERROR_GEN_FAILURE, 31, mapped
      {"ENOSPC", 101},   // ERROR_DISK_FULL, 112, mapped
      {"ENOTEMPTY", 5},  // ERROR_DIR_NOT_EMPTY, 145, mapped
      {"EBADF", 6},      // ERROR_INVALID_HANDLE, kept
      {"EBUSY", 170},    // ERROR_BUSY, kept
  };
  const std::string answers = file_of("injected-answers", all_right_input());
  for (const Injected& failure : failures) {
    SCOPED_TRACE(failure.error);
    QuizSetup setup;
    setup.input_kind = InputKind::existing_file;
    setup.input_path = answers;
    setup.wrapper = {strace,
                     "-f",
                     "-qq",
                     "-o",
                     "/dev/null",
                     "-P",
                     answers,
                     "-e",
                     "trace=read",
                     "-e",
                     std::string("inject=read:error=") + failure.error};
    const QuizRun run = run_quiz(setup);
    EXPECT_EQ(run.exit_status, failure.code);
    EXPECT_TRUE(is_failure_report(run.errors, failure.code)) << run.errors;
    EXPECT_EQ(run.output, transcript_head());
  }
  unlink(answers.c_str());
}

// A read of the program's input: the size asked for, and what came.
struct Read {
  long asked;
  long got;
};

// The reads that the program's process makes of the stream that delivers
// `marker` first, from a trace of `strace -f -s 4`.
std::vector<Read> reads_of(const std::vector<TracedCall>& trace, const std::string& marker) {
  const TracedCall* reader = nullptr;
  std::vector<Read> reads;
  for (const TracedCall& call : trace) {
    if (call.name != "read" || call.arguments.size() != 3) continue;
    if (reader == nullptr && call.arguments[1].find(marker) != std::string::npos) reader = &call;
    if (reader == nullptr || call.process != reader->process ||
        call.arguments[0] != reader->arguments[0]) {
      continue;
    }
    reads.push_back({std::stol(call.arguments[2]), static_cast<long>(call.result)});
  }
  return reads;
}

// A file or a pipe is read 64 KiB at a time, a long answer in few reads;
// only a console is asked for less. (Where a file gives less than was asked,
// wine asks it once more for the rest, within the same ReadFile.)
TEST(WindowsBlocks, FileAndPipeInputIsAskedFor64KibibytesAtATime) {
  QUIZ_NEED_TOOL(strace, "strace");
  const std::string input = "\n" + std::string(100'000, 'Q') + "\n";
  for (const InputKind kind : {InputKind::scratch_file, InputKind::pipe}) {
    SCOPED_TRACE(kind == InputKind::scratch_file ? "file" : "pipe");
    const std::string trace = temporary_path("block-trace");
    QuizSetup setup;
    setup.input_kind = kind;
    setup.input = input;
    setup.input_pieces = {input};
    setup.wrapper = {strace, "-f", "-qq", "-s", "4", "-o", trace, "-e", "trace=read"};
    const QuizRun run = run_quiz(setup);
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<Read> reads = reads_of(traced_calls(trace), "\"\\nQQQ\"");
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[0].got + reads[1].got, static_cast<long>(input.size()));
    for (std::size_t index = 0; index < reads.size(); ++index) {
      const bool rest_of_the_last =
          index > 0 && reads[index - 1].got < reads[index - 1].asked && reads[index - 1].got > 0 &&
          reads[index].asked == reads[index - 1].asked - reads[index - 1].got;
      if (!rest_of_the_last) {
        EXPECT_EQ(reads[index].asked, 65536) << "read " << index;
      }
    }
  }
}

}  // namespace
