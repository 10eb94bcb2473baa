#include "console/console.h"

#include <charconv>
#include <cstring>

#include "console/console_buffers.h"
#include "console/line_end.h"
#include "console/os.h"

namespace console_buffers {

// Empty at process start, as static storage is.
InputBuffer input;
OutputBuffer output;

}  // namespace console_buffers

namespace {

using console_buffers::input;
using console_buffers::input_block_size;
using console_buffers::output;
using console_buffers::output_buffer_size;

constexpr int write_failure_code = 101;
constexpr int out_of_memory_code = 203;

// Appends `text` to `report` from position `at`; returns the new end.
std::size_t append_text(char* report, std::size_t at, const char* text) {
  while (*text != '\0') report[at++] = *text++;
  return at;
}

// Sixteen upper-case hexadecimal digits, leading zeros included.
std::size_t append_hex(char* report, std::size_t at, std::uint64_t value) {
  constexpr std::size_t width = 16;
  char digits[width];
  const auto count =
      static_cast<std::size_t>(std::to_chars(digits, digits + width, value, 16).ptr - digits);
  std::memset(report + at, '0', width - count);
  for (std::size_t index = 0; index < count; ++index) {
    const char digit = digits[index];
    report[at + width - count + index] =
        digit >= 'a' ? static_cast<char>(digit - 'a' + 'A') : digit;
  }
  return at + width;
}

// Ends the program for a failed console operation called from `caller`. The
// report is built without allocating, since memory may be what ran out. Text
// held back, as a prompt is while the next line is already buffered, goes out
// first, so that what the quiz wrote is there before the report. After a
// refused write nothing is held back: that failure ends the program at once.
[[noreturn]] void fail(int code, const void* caller) {
  if (output.size > 0) {
    os::write_output(output.bytes, output.size);
    output.size = 0;
  }
  // The call's own last byte, so that the location names the caller's line.
  const std::uint64_t location = os::call_location(caller);
  char report[128];
  std::size_t size = append_text(report, 0, "Runtime error ");
  size = static_cast<std::size_t>(std::to_chars(report + size, report + sizeof report, code).ptr -
                                  report);
  size = append_text(report, size, " at $");
  size = append_hex(report, size, location);
  size = append_text(report, size, "\r\n  $");
  size = append_hex(report, size, location);
  size = append_text(report, size, "\r\n\r\n");
  os::write_error(report, size);
  os::end_process(code);
}

void deliver(const void* caller) {
  if (output.size == 0) return;
  const bool written = os::write_output(output.bytes, output.size);
  output.size = 0;
  if (!written) fail(write_failure_code, caller);
}

void put(const char* bytes, std::size_t size, const void* caller) {
  while (size > 0) {
    if (output.size == output_buffer_size) deliver(caller);
    const std::size_t room = output_buffer_size - output.size;
    const std::size_t part = size < room ? size : room;
    std::memcpy(output.bytes + output.size, bytes, part);
    output.size += part;
    bytes += part;
    size -= part;
  }
}

std::size_t buffered() {
  return input.end - input.next;
}

// Reads the next block of standard input into `into` and returns its size,
// 0 when the stream has nothing more. Pending output goes first, since the
// program may now wait.
std::size_t read_block(char* into, const void* caller) {
  deliver(caller);
  const os::ReadResult result = os::read_input(into, input_block_size);
  if (result.failure_code != 0) fail(result.failure_code, caller);
  return result.count;
}

// Reads the next block into the empty buffer; false when the stream has
// nothing more. The LF of a CR LF whose CR ended the last line is taken
// here, and a block that held nothing else is as if it had not come.
bool refill(const void* caller) {
  for (;;) {
    input.next = 0;
    input.end = read_block(input.bytes, caller);
    if (input.end == 0) return false;
    if (!input.line_feed_may_follow) return true;
    input.line_feed_may_follow = false;
    if (input.bytes[0] != '\n') return true;
    input.next = 1;
    if (input.end > 1) return true;
  }
}

// Makes room for the line's bytes and `more` or ends the program: a line too
// long for memory is a failure of the read, also where the sum would not fit
// in a size (with 32 bits).
void reserve_or_fail(Line& line, std::size_t more, const void* caller) {
  if (!line.reserve_more(more)) fail(out_of_memory_code, caller);
}

// Reads the next block straight into the free space of a line that has
// outgrown the input buffer, sparing a copy of every byte. What follows the
// line's end moves to the input buffer, just as if the block had been read
// there. False when the stream has nothing more.
bool refill_into(Line& line, const void* caller) {
  // Blocks of a file come from page-aligned places in the page cache; reads
  // whose destination lies a few bytes past a page boundary copy them much
  // slower on some processors, so the line's end is moved to a page boundary
  // first. The line's room keeps that alignment as it grows.
  const std::size_t page = os::page_size();
  reserve_or_fail(line, input_block_size + page, caller);
  line.align_end(page);
  for (;;) {
    reserve_or_fail(line, input_block_size, caller);
    char* block = line.end();
    const std::size_t count = read_block(block, caller);
    input.next = 0;
    input.end = 0;
    if (count == 0) return false;
    const char* stop = find_line_end(block, block + count);
    const auto taken = static_cast<std::size_t>(stop - block);
    line.grow_into_room(taken);
    if (taken < count) {
      input.end = count - taken;
      std::memcpy(input.bytes, stop, input.end);
      return true;
    }
  }
}

// Takes the rest of the current line and its line break, leaving an end mark
// in place.
void take_line_break(const void* caller) {
  if (buffered() == 0 && !refill(caller)) return;
  for (;;) {
    const char* begin = input.bytes + input.next;
    const char* stop = find_line_end(begin, input.bytes + input.end);
    input.next += static_cast<std::size_t>(stop - begin);
    if (buffered() == 0) {
      if (!refill(caller)) return;
      continue;
    }
    const char taken = input.bytes[input.next];
    if (taken == end_mark) return;
    ++input.next;
    if (taken == '\n') return;
    // A CR may be followed by the LF of a CR LF. When nothing more has
    // arrived, the line ends at the CR all the same, without waiting: a
    // terminal in raw mode sends a lone CR for Enter and waits for the
    // question. Should the LF come next, the next read takes it.
    if (buffered() == 0) {
      input.line_feed_may_follow = true;
      return;
    }
    if (input.bytes[input.next] == '\n') ++input.next;
    return;
  }
}

}  // namespace

// Every operation's report names the driver's call by the return address of
// the operation's own frame. Inlined into the driver, or merged with it by
// link-time optimisation, an operation would take the driver's own return
// address instead; so each keeps a frame of its own however the program is
// optimised.
#if __has_attribute(noipa)
#define CONSOLE_OPERATION [[gnu::noinline, gnu::noipa]]
#else
#define CONSOLE_OPERATION [[gnu::noinline]]
#endif

CONSOLE_OPERATION void write_text(std::string_view text) {
  put(text.data(), text.size(), OS_RETURN_ADDRESS());
}

CONSOLE_OPERATION void end_line() {
  const void* caller = OS_RETURN_ADDRESS();
  put("\r\n", 2, caller);
  deliver(caller);
}

CONSOLE_OPERATION void write_int(std::int32_t value) {
  char digits[16];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  put(digits, static_cast<std::size_t>(end - digits), OS_RETURN_ADDRESS());
}

CONSOLE_OPERATION Line read_line() {
  const void* caller = OS_RETURN_ADDRESS();
  Line line;
  // What the first ask brings is looked at below; when it brings nothing, the
  // stream is asked once more before the line counts as empty.
  if (buffered() == 0) refill(caller);
  for (;;) {
    if (buffered() == 0) {
      const bool more =
          line.size() >= input_block_size ? refill_into(line, caller) : refill(caller);
      if (!more) break;
    }
    const char* begin = input.bytes + input.next;
    const char* stop = find_line_end(begin, input.bytes + input.end);
    if (!line.append(begin, stop)) fail(out_of_memory_code, caller);
    input.next += static_cast<std::size_t>(stop - begin);
    if (buffered() > 0) break;
  }
  take_line_break(caller);
  if (!os::convert_input(line)) fail(out_of_memory_code, caller);
  return line;
}

CONSOLE_OPERATION void skip_line() {
  take_line_break(OS_RETURN_ADDRESS());
}

CONSOLE_OPERATION void close_output() {
  const void* caller = OS_RETURN_ADDRESS();
  deliver(caller);
  if (!os::close_output()) fail(write_failure_code, caller);
}
