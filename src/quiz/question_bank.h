// The fixed questions of the quiz, in the order they are asked.
#pragma once

#include <array>

struct Question {
  const char* line;                    // numbered question text with its topic tag
  std::array<const char*, 4> options;  // lines A, B, C and D
  char key;                            // the letter of the right option
};

extern const std::array<Question, 10> question_bank;
