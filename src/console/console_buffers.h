// The console's buffers, which last as long as the process. They are named
// here rather than hidden in console.cc so that the tests over a scripted
// stream can empty them before each case, as they are at process start; the
// program holds no code for that.
#pragma once

#include <cstddef>

namespace console_buffers {

// Large blocks keep a line of hundreds of megabytes to few system calls. The
// fuzz build makes them small, so that short inputs reach every path.
#ifndef QUIZ_INPUT_BLOCK_SIZE
#define QUIZ_INPUT_BLOCK_SIZE 65536
#endif
constexpr std::size_t input_block_size = QUIZ_INPUT_BLOCK_SIZE;
constexpr std::size_t output_buffer_size = 4096;

struct InputBuffer {
  char bytes[input_block_size];
  std::size_t next;  // first byte not yet taken
  std::size_t end;   // one past the last byte read
  // A line ended at a CR that was the last byte to arrive: an LF that is the
  // next byte to arrive is the rest of that line break.
  bool line_feed_may_follow;
};

struct OutputBuffer {
  char bytes[output_buffer_size];
  std::size_t size;
};

// clang-tidy 14 takes these declarations for definitions when it reads the
// WebAssembly build; they are zero-initialized where they are defined.
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers)
extern InputBuffer input;
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers)
extern OutputBuffer output;

}  // namespace console_buffers
