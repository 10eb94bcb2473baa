// Runs of the real program that need POSIX itself: a pseudo-terminal and an
// address-space limit.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "failure_report.h"
#include "quiz_process.h"
#include "transcript.h"

namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;

// A file of `size` bytes that starts with `head` and continues with a hole,
// which reads as zero bytes and costs no disk.
std::string sparse_file(const char* name, const std::string& head, std::uint64_t size) {
  const std::string path = testing::TempDir() + "quiz-" + std::to_string(getpid()) + "-" + name;
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_EQ(write(descriptor, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
  close(descriptor);
  return path;
}

TEST(Memory, AnswerLineBeyondTheAddressSpaceEndsWithCode203) {
  QuizSetup setup;
  setup.input_kind = InputKind::path;
  setup.input_path = sparse_file("huge-answer", "\n", 512 * mebibyte);
  setup.address_space_limit = 128 * mebibyte;
  const QuizRun run = run_quiz(setup);
  unlink(setup.input_path.c_str());
  EXPECT_EQ(run.exit_status, 203);
  EXPECT_TRUE(is_failure_report(run.errors, 203)) << run.errors;
  // Nothing follows the prompt the answer was typed at.
  const std::string expected = expected_transcript({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(run.output, expected.substr(0, expected.find("Your answer is: ") + 16));
}

TEST(Memory, SkippedLineIsNotKept) {
  // A gigabyte at the first pause, under a 64 MiB address-space limit.
  QuizSetup setup;
  setup.input_kind = InputKind::path;
  setup.input_path = sparse_file("huge-pause", "x", 1024 * mebibyte);
  setup.address_space_limit = 64 * mebibyte;
  const QuizRun run = run_quiz(setup);
  unlink(setup.input_path.c_str());
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, expected_transcript({4, 4, 4, 4, 4, 4, 4, 4, 4, 4}, 0));
}

// Reads the terminal until `text` has appeared; false after a quiet spell.
bool wait_for(int terminal, const std::string& text, std::string& screen) {
  while (screen.find(text) == std::string::npos) {
    pollfd ready = {terminal, POLLIN, 0};
    if (poll(&ready, 1, 10'000) <= 0) return false;
    char block[4096];
    const ssize_t count = read(terminal, block, sizeof block);
    if (count <= 0) return false;
    screen.append(block, static_cast<std::size_t>(count));
  }
  return true;
}

TEST(Terminal, EachPromptIsOnTheScreenBeforeTheProgramWaits) {
  std::vector<std::string> words = quiz_command();
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  std::string screen;
  ASSERT_TRUE(wait_for(terminal, "upercase letter.", screen)) << screen;
  ASSERT_EQ(write(terminal, "\r", 1), 1);
  for (const char* key : key_letters) {
    // The answer is only typed once the prompt stands on the screen.
    const std::size_t seen = screen.size();
    std::string rest;
    ASSERT_TRUE(wait_for(terminal, "Your answer is: ", rest)) << screen << rest;
    screen += rest;
    ASSERT_EQ(screen.rfind("Your answer is: "), screen.size() - 16) << "output after the prompt";
    ASSERT_GT(screen.size(), seen);
    ASSERT_EQ(write(terminal, (std::string(key) + "\r").data(), 2), 2);
  }
  ASSERT_TRUE(wait_for(terminal, "Your final score is 30/30", screen)) << screen;
  ASSERT_EQ(write(terminal, "\r", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
