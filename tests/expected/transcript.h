// Expected quiz transcripts, composed from the golden transcript of a run in
// which every first answer is right.
#pragma once

#include <array>
#include <string>

// The golden transcript, byte for byte.
std::string golden_transcript();

// The transcript of a complete run in which question n was shown tries[n]
// times and the final score is `score`.
std::string expected_transcript(const std::array<int, 10>& tries, int score);

// The banner and instruction, all that precedes the first question.
std::string transcript_head();

// `transcript` up to and including its `prompts`-th answer prompt.
std::string through_prompt(const std::string& transcript, std::size_t prompts);

// The input of a run answered right at once: the line at the first pause,
// then every key letter on its own line; nothing for the last pause.
std::string all_right_input();

// The answer letter of every question, in order.
constexpr std::array<const char*, 10> key_letters = {"C", "B", "A", "A", "D",
                                                     "B", "C", "A", "B", "D"};
