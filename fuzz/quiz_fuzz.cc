// Fuzzes the whole quiz over arbitrary input and checks its transcript, byte
// for byte, against what a reference of its own works out from the input:
// the lines by the line rules, the end of input and the end mark, a byte at a
// time; then the tries of each question and the score. The reference calls
// neither the console layer nor the driver, and knows the key letters itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_script.h"
#include "quiz/question_bank.h"

// The quiz driver's entry routine, renamed for this build.
int quiz_main();

namespace {

constexpr char end_mark = 26;
constexpr const char* key_letters = "CBAADBCABD";

void require(bool holds) {
  if (!holds) std::abort();
}

// The input as the reference sees it: the block being taken and the reads
// asked so far. Each step of the script is one block, however small the
// program's buffer: how bytes are split among reads changes no line.
struct ReferenceInput {
  const std::vector<scripted::Read>& script;
  std::size_t reads_asked = 0;
  std::string block;
  std::size_t next = 0;
};

bool is_empty(const ReferenceInput& input) {
  return input.next == input.block.size();
}

char next_byte(const ReferenceInput& input) {
  return input.block[input.next];
}

// Asks the stream for the next block; false when it brings nothing.
bool refill(ReferenceInput& input) {
  const std::size_t step = input.reads_asked++;
  input.block = step < input.script.size() ? input.script[step].bytes : "";
  input.next = 0;
  return !input.block.empty();
}

void reference_skip_line(ReferenceInput& input) {
  if (is_empty(input) && !refill(input)) return;
  if (next_byte(input) == end_mark) return;
  for (;;) {
    const char taken = input.block[input.next++];
    if (taken == '\n') return;
    if (is_empty(input) && !refill(input)) return;
    if (next_byte(input) == end_mark) return;
    if (taken == '\r') {
      if (next_byte(input) == '\n') ++input.next;
      return;
    }
  }
}

std::string reference_read_line(ReferenceInput& input) {
  std::string line;
  if (is_empty(input)) refill(input);
  for (;;) {
    if (is_empty(input) && !refill(input)) break;
    while (!is_empty(input) && next_byte(input) != '\n' && next_byte(input) != '\r' &&
           next_byte(input) != end_mark) {
      line += input.block[input.next++];
    }
    if (!is_empty(input)) break;
  }
  reference_skip_line(input);
  return line;
}

std::string question_block(const Question& question) {
  std::string block = std::string(question.line) + "\r\n\r\n";
  for (const char* option : question.options) block += std::string(option) + "\r\n";
  return block + "\r\nYour answer is: \r\n";
}

// The transcript that the quiz must write for `input`.
std::string reference_transcript(ReferenceInput& input) {
  std::string transcript =
      "KOJ by Quenric Vilto V.1x 1/3/18\r\n\r\n"
      "Please answer every question with an upercase letter.\r\n";
  reference_skip_line(input);
  int score = 0;
  for (std::size_t number = 0; number < question_bank.size(); ++number) {
    const std::string key(1, key_letters[number]);
    int tries_left = 4;
    for (;;) {
      --tries_left;
      transcript += question_block(question_bank[number]);
      if (reference_read_line(input) == key || tries_left == 0) break;
    }
    score += tries_left;
  }
  transcript += "Your final score is " + std::to_string(score) + "/30\r\n";
  reference_skip_line(input);
  return transcript;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fuzz(data, size);
  const std::vector<scripted::Read> script = fuzz_script(fuzz);
  ReferenceInput reference{script};
  const std::string expected = reference_transcript(reference);
  scripted::start(script);
  require(quiz_main() == 0);
  require(scripted::output() == expected);
  require(scripted::steps_begun() == std::min(reference.reads_asked, script.size()));
  return 0;
}
