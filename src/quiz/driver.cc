// Runs the quiz once: banner, ten questions of up to four tries each, score.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "quiz/question_bank.h"

namespace {

constexpr std::int32_t tries_per_question = 4;

// The score line's "/30" is fixed text; it is the most the bank can score,
// a question right on the first try being worth one point less than its tries.
static_assert(question_bank.size() * (tries_per_question - 1) == 30, "the score line says /30");

void show_question(const Question& question) {
  write_text(question.line);
  end_line();
  end_line();
  for (const std::string_view option : question.options) {
    write_text(option);
    end_line();
  }
  end_line();
  write_text("Your answer is: ");
}

// Only the key letter alone counts: nothing is trimmed or case-folded.
bool is_right(const Line& answer, char key) {
  return answer == std::string_view(&key, 1);
}

}  // namespace

int main() {
  Line answers[question_bank.size()];
  std::int32_t tries_left[question_bank.size()];

  write_text("KOJ by Quenric Vilto V.1x 1/3/18");
  end_line();
  end_line();
  write_text("Please answer every question with an upercase letter.");
  end_line();
  skip_line();

  for (std::int32_t& counter : tries_left) counter = tries_per_question;

  for (std::size_t number = 0; number < question_bank.size(); ++number) {
    const Question& question = question_bank[number];
    std::int32_t& counter = tries_left[number];
    Line& answer = answers[number];
    // The counter left when the question is done is its points.
    do {
      --counter;
      show_question(question);
      // The previous try's answer goes first, so that two long answers in a
      // row never need the memory of both.
      answer = Line();
      answer = read_line();
      end_line();
    } while (!is_right(answer, question.key) && counter > 0);
  }

  std::int32_t score = 0;
  for (const std::int32_t counter : tries_left) score += counter;

  write_text("Your final score is ");
  write_int(score);
  write_text("/30");
  end_line();
  skip_line();
  close_output();
  return 0;
}
