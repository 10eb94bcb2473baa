/*
 * Makes, fills and reads back the files tests work on, and runs shell commands for their output.
 * Nothing here removes a file, so that falls to the caller. A failed step in making a sparse file
 * is recorded as a test failure, a failed plain write throws, and a failed open for reading gives
 * an empty string.
 */
#include "harness/scratch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

// The process id keeps test processes that run at once apart; within one process the same name
// gives the same path again.
std::string temporary_path(const char* name) {
  return testing::TempDir() + "quiz-" + std::to_string(getpid()) + "-" + name;
}

std::string sparse_file(const char* name, const std::vector<Mark>& marks, std::uint64_t size) {
  std::string path = temporary_path(name);
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(descriptor, 0) << path;
  for (const Mark& mark : marks) {
    EXPECT_EQ(
        pwrite(descriptor, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)),
        static_cast<ssize_t>(mark.bytes.size()));
  }
  // Sets the exact size whatever the marks wrote: a shorter file grows by a hole, and bytes past
  // `size` are cut off.
  EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
  close(descriptor);
  return path;
}

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char letter : word) {
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and reopens it: it's becomes 'it'\''s'.
    quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
  }
  return quoted + "'";
}

std::string output_of(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string text;
  char block[4096];
  for (std::size_t count; (count = fread(block, 1, sizeof block, pipe)) > 0;) {
    text.append(block, count);
  }
  pclose(pipe);
  return text;
}

void write_file(const std::string& path, const std::string& bytes) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (descriptor < 0) throw std::runtime_error("cannot create " + path);
  for (std::size_t at = 0; at < bytes.size();) {
    // One write may take only part of the bytes, so the next continues from `at`.
    const ssize_t written = write(descriptor, bytes.data() + at, bytes.size() - at);
    if (written <= 0) throw std::runtime_error("cannot write " + path);
    at += static_cast<std::size_t>(written);
  }
  close(descriptor);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  const int descriptor = open(path.c_str(), O_RDONLY);
  // A file that cannot be opened looks the same to the caller as an empty one.
  if (descriptor < 0) return bytes;
  char block[65536];
  for (ssize_t count; (count = read(descriptor, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(count));
  }
  close(descriptor);
  return bytes;
}
