// Scratch files of a test process, and the shell commands a test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A path for a scratch file of this test process, named after `name`.
std::string temporary_path(const char* name);

// Writes a file that holds `bytes`; reads one whole ("" when it cannot).
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// Bytes placed at an offset of a sparse file.
struct Mark {
  std::uint64_t offset;
  std::string bytes;
};

// A scratch file of `size` bytes that holds `marks` and holes elsewhere,
// which read as zero bytes and cost no disk; its path.
std::string sparse_file(const char* name, const std::vector<Mark>& marks, std::uint64_t size);

// `word` as one word of a shell command.
std::string shell_quoted(const std::string& word);

// What a shell command printed on standard output; "" when it did not start.
std::string output_of(const std::string& command);
