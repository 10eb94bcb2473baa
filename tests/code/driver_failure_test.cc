// The whole quiz over a scripted stream whose read fails at each place where
// the driver reads: the code, exactly what was delivered before, and a
// location that tells the driver's calls apart.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "expected/failure_report.h"
#include "expected/transcript.h"
#include "scripted/os.h"

// The quiz driver's entry routine, renamed for this build.
int quiz_main();

namespace {

using scripted::Read;

struct ReadFailureCase {
  const char* name;
  std::vector<Read> script;  // the last step is the failing read
  std::string delivered;     // all that standard output holds at the failure
  const char* call;          // the driver's call that was reading
};

std::vector<ReadFailureCase> read_failure_cases() {
  const std::string head = transcript_head();
  const std::string golden = golden_transcript();
  const std::string first_prompt = through_prompt(golden, 1);
  const std::string second_try =
      through_prompt(expected_transcript({2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 29), 2);
  return {
      {"FirstPauseFirstAsk", {{"", 5}}, head, "first pause"},
      {"FirstPauseWithinItsLine", {{"start"}, {"", 6}}, head, "first pause"},
      // A line that ends at a CR with nothing after it is over at once: the
      // next read is the next call's, which takes an LF that comes first.
      {"FirstPauseEndedByALoneCr", {{"start\r"}, {"", 7}}, first_prompt, "answer"},
      {"AnswerAfterTheLfOfACrEndingABlock",
       {{"start\r"}, {"\n"}, {"", 15}},
       first_prompt,
       "answer"},
      {"AnswerFirstAsk", {{"\n"}, {"", 8}}, first_prompt, "answer"},
      {"AnswerSecondAskAtEndOfInput", {{"\n"}, {""}, {"", 9}}, first_prompt, "answer"},
      {"AnswerThirdAskAtEndOfInput", {{"\n"}, {""}, {""}, {"", 10}}, first_prompt, "answer"},
      {"AnswerContinuedAcrossBlocks", {{"\n"}, {"CC"}, {"", 11}}, first_prompt, "answer"},
      {"AnswerEndedByALoneCr", {{"\n"}, {"C\r"}, {"", 12}}, through_prompt(golden, 2), "answer"},
      {"AnswerOfASecondTry", {{"\nB\n"}, {"", 13}}, second_try, "answer"},
      {"LastPauseFirstAsk", {{all_right_input()}, {"", 14}}, golden, "last pause"},
  };
}

// The last pause's line, ended by a CR with nothing after it, ends the run:
// nothing more is read.
TEST(LoneCr, AtTheLastPauseEndsTheRunWithoutAnotherRead) {
  scripted::start({{all_right_input()}, {"end\r"}, {"", 65535}});
  EXPECT_EQ(quiz_main(), 0);
  EXPECT_EQ(scripted::reads_asked(), 2u);
  EXPECT_EQ(scripted::output(), golden_transcript());
}

TEST(ReadFailure, EndsTheRunWithItsCodeAtTheCallThatRead) {
  std::map<std::string, std::set<std::string>> locations_by_call;
  for (const ReadFailureCase& failure : read_failure_cases()) {
    SCOPED_TRACE(failure.name);
    const int code = failure.script.back().failure_code;
    scripted::start(failure.script);
    EXPECT_EQ(scripted::exit_status_of(quiz_main), code);
    EXPECT_EQ(scripted::reads_asked(), failure.script.size());
    EXPECT_EQ(scripted::output(), failure.delivered);
    const std::string& report = scripted::error_output();
    EXPECT_TRUE(is_failure_report(report, code)) << report;
    locations_by_call[failure.call].insert(report.substr(report.find('$') + 1, 16));
  }
  // One location per call, and a different one for each call.
  std::set<std::string> all_locations;
  for (const auto& [call, locations] : locations_by_call) {
    EXPECT_EQ(locations.size(), 1u) << call;
    all_locations.insert(locations.begin(), locations.end());
  }
  EXPECT_EQ(all_locations.size(), locations_by_call.size());
}

TEST(WriteFailure, EndsTheRunAtTheLineThatWasRefused) {
  // Write 0 is the banner; the first question's line is write 4.
  const std::string golden = golden_transcript();
  for (const std::size_t refused : {0, 1, 4, 83}) {
    SCOPED_TRACE(refused);
    scripted::start({{all_right_input()}}, refused);
    EXPECT_EQ(scripted::exit_status_of(quiz_main), 101);
    std::size_t kept = 0;
    for (std::size_t line = 0; line < refused; ++line) kept = golden.find("\r\n", kept) + 2;
    EXPECT_EQ(scripted::output(), golden.substr(0, kept));
    EXPECT_TRUE(is_failure_report(scripted::error_output(), 101)) << scripted::error_output();
  }
}

TEST(OutputClose, ComesOnceAtTheEndOfACompleteRun) {
  scripted::start({{all_right_input() + "end\n"}});
  EXPECT_EQ(quiz_main(), 0);
  EXPECT_EQ(scripted::output(), golden_transcript());
  EXPECT_EQ(scripted::closes(), 1u);
  // After the last pause: nothing is read or written once it is closed.
  EXPECT_EQ(scripted::events().back(), "close");
}

TEST(OutputClose, ThatFailsEndsTheRunAsARefusedWrite) {
  scripted::start({{all_right_input()}});
  scripted::refuse_close();
  EXPECT_EQ(scripted::exit_status_of(quiz_main), 101);
  EXPECT_EQ(scripted::output(), golden_transcript());
  EXPECT_TRUE(is_failure_report(scripted::error_output(), 101)) << scripted::error_output();
}

}  // namespace
