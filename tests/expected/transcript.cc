/*
 * Composes the transcripts and input that the quiz tests compare against, all cut from one golden
 * file. golden_lines splits that file and checks its shape: 3 head lines, 8 lines for each of ten
 * questions and a score line. The functions that pick lines by number rely on that check. The file
 * is read again at each call, and a missing or misshapen one throws std::runtime_error.
 */
#include "expected/transcript.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t head_lines = 3;
constexpr std::size_t block_lines = 8;

// The golden transcript cut into its lines, each with its CR LF.
std::vector<std::string> golden_lines() {
  const std::string text = golden_transcript();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) throw std::runtime_error("golden line without CR LF");
    lines.push_back(text.substr(at, end + 2 - at));
    at = end + 2;
  }
  if (lines.size() != head_lines + 10 * block_lines + 1) throw std::runtime_error("golden size");
  return lines;
}

}  // namespace

std::string golden_transcript() {
  // Binary mode keeps each CR LF as it stands in the file.
  std::ifstream file(QUIZ_TEST_DATA "/all_right.txt", std::ios::binary);
  if (!file) throw std::runtime_error("cannot read the golden transcript");
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::string transcript_head() {
  const std::vector<std::string> lines = golden_lines();
  std::string head;
  for (std::size_t line = 0; line < head_lines; ++line) head += lines[line];
  return head;
}

std::string expected_transcript(const std::array<int, 10>& tries, int score) {
  const std::vector<std::string> lines = golden_lines();
  std::string transcript = transcript_head();
  for (std::size_t question = 0; question < tries.size(); ++question) {
    std::string block;
    for (std::size_t line = 0; line < block_lines; ++line) {
      block += lines[head_lines + question * block_lines + line];
    }
    // A question tried twice shows its whole block twice; a count of 0 would leave it out.
    for (int shown = 0; shown < tries[question]; ++shown) transcript += block;
  }
  return transcript + "Your final score is " + std::to_string(score) + "/30\r\n";
}

std::string all_right_input() {
  std::string input = "\n";
  for (const char* key : key_letters) input += std::string(key) + "\n";
  return input;
}

std::string through_prompt(const std::string& transcript, std::size_t prompts) {
  const std::string prompt = "Your answer is: ";
  std::size_t end = 0;
  for (std::size_t shown = 0; shown < prompts; ++shown) {
    // The search goes on behind the prompt found before, so no prompt counts twice. With `prompts`
    // 0 the result is empty.
    end = transcript.find(prompt, end);
    if (end == std::string::npos) throw std::runtime_error("fewer prompts than asked for");
    end += prompt.size();
  }
  return transcript.substr(0, end);
}
