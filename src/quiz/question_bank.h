// The fixed questions of the quiz, in the order they are asked.
#pragma once

#include <array>
#include <string_view>

struct Question {
  std::string_view line;                    // numbered question text with its topic tag
  std::array<std::string_view, 4> options;  // lines A, B, C and D
  char key;                                 // the letter of the right option
};

extern const std::array<Question, 10> question_bank;
