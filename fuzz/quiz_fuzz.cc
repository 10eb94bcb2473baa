// Fuzzes the whole quiz over arbitrary input and checks its transcript, byte
// for byte, against what a reference of its own works out from the input:
// the lines by the line rules, the end of input and the end mark, a byte at a
// time; then the tries of each question and the score. The reference calls
// neither the console layer nor the driver, and knows the key letters itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_script.h"
#include "quiz/question_bank.h"
#include "scripted/reference_line_rules.h"

// The quiz driver's entry routine, renamed for this build.
int quiz_main();

namespace {

constexpr const char* key_letters = "CBAADBCABD";

void require(bool holds) {
  if (!holds) std::abort();
}

std::string question_block(const Question& question) {
  std::string block = std::string(question.line) + "\r\n\r\n";
  for (const std::string_view option : question.options) block += std::string(option) + "\r\n";
  return block + "\r\nYour answer is: \r\n";
}

// The transcript that the quiz must write for `input`.
std::string reference_transcript(reference::Input& input) {
  std::string transcript =
      "KOJ by Quenric Vilto V.1x 1/3/18\r\n\r\n"
      "Please answer every question with an upercase letter.\r\n";
  reference::skip_line(input);
  int score = 0;
  for (std::size_t number = 0; number < question_bank.size(); ++number) {
    const std::string key(1, key_letters[number]);
    int tries_left = 4;
    for (;;) {
      --tries_left;
      transcript += question_block(question_bank[number]);
      if (reference::read_line(input) == key || tries_left == 0) break;
    }
    score += tries_left;
  }
  transcript += "Your final score is " + std::to_string(score) + "/30\r\n";
  reference::skip_line(input);
  return transcript;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fuzz(data, size);
  const std::vector<scripted::Read> script = fuzz_script(fuzz);
  reference::Input model{script, 0, {}, 0};
  const std::string expected = reference_transcript(model);
  scripted::start(script);
  require(quiz_main() == 0);
  require(scripted::output() == expected);
  require(scripted::steps_begun() == std::min(model.reads_asked, script.size()));
  return 0;
}
