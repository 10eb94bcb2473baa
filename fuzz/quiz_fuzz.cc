// Fuzzes the whole quiz over arbitrary input and checks its transcript: every
// line ends with CR LF, the questions come in order, each shown 1 to 4
// times, and the score line carries the points those showings imply.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_script.h"
#include "quiz/question_bank.h"

// The quiz driver's entry routine, renamed for this build.
int quiz_main();

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

std::string question_block(const Question& question) {
  std::string block = std::string(question.line) + "\r\n\r\n";
  for (const char* option : question.options) block += std::string(option) + "\r\n";
  return block + "\r\nYour answer is: \r\n";
}

bool starts_with_at(const std::string& text, std::size_t at, const std::string& part) {
  return text.compare(at, part.size(), part) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fuzz(data, size);
  scripted::start(fuzz_script(fuzz));
  require(quiz_main() == 0);
  const std::string& transcript = scripted::output();

  for (std::size_t at = 0; at < transcript.size(); ++at) {
    if (transcript[at] == '\r') require(at + 1 < transcript.size() && transcript[at + 1] == '\n');
    if (transcript[at] == '\n') require(at > 0 && transcript[at - 1] == '\r');
  }

  const std::string head =
      "KOJ by Quenric Vilto V.1x 1/3/18\r\n\r\n"
      "Please answer every question with an upercase letter.\r\n";
  require(starts_with_at(transcript, 0, head));
  std::size_t at = head.size();
  int score = 0;
  for (const Question& question : question_bank) {
    const std::string block = question_block(question);
    int shown = 0;
    while (starts_with_at(transcript, at, block)) {
      ++shown;
      at += block.size();
    }
    require(shown >= 1 && shown <= 4);
    score += shown < 4 ? 4 - shown : 0;
  }
  require(score >= 0 && score <= 30);
  require(transcript.substr(at) == "Your final score is " + std::to_string(score) + "/30\r\n");
  return 0;
}
