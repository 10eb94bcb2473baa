// The fixed questions of the quiz, in the order they are asked.
#pragma once

#include <array>
#include <string_view>

struct Question {
  std::string_view line;                    // numbered question text with its topic tag
  std::array<std::string_view, 4> options;  // lines A, B, C and D
  char key;                                 // the letter of the right option
};

// clang-tidy 14 takes this declaration for a definition when it reads the
// WebAssembly build; the bank is constant-initialized where it is defined.
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers)
extern const std::array<Question, 10> question_bank;
