/*
 * Answers the console layer's reads, writes, close and room growth from one in-memory record, so
 * that a test can script the input and inspect what happened. A test sets the record up with
 * `start`, runs code that calls into `os::`, then reads the results through the accessors. Code
 * that may end the process goes through `exit_status_of`, since `os::end_process` can only return
 * to a test from inside such a run.
 */
#include "scripted/os.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/console_buffers.h"
#include "console/line.h"
#include "console/os.h"

namespace scripted {
namespace {

struct Stream {
  std::vector<Read> script;
  std::size_t next_step = 0;
  std::size_t taken_of_step = 0;  // bytes of the next step already delivered
  std::size_t reads = 0;
  std::vector<const char*> read_destinations;
  std::size_t read_with_end_mark = 0;
  // Index of the first write to refuse; it is 0 until `start` sets it, which refuses every write.
  std::size_t refused_write = 0;
  std::string output;
  std::vector<std::string> output_writes;
  std::string error_output;
  std::vector<std::string> events;
  bool close_refused = false;
  std::size_t largest_room = static_cast<std::size_t>(-1);
};

Stream stream;

// The run to the end under way, and how it ended.
const std::function<void()>* run_operation = nullptr;
int run_status = -1;

// Where the program's run ends: back to the test with its status.
[[noreturn]] void end_run(int status) {
  // Stored before the switch, because nothing after `back_to_the_test` runs.
  run_status = status;
  back_to_the_test();
}

}  // namespace

int exit_status_of(const std::function<void()>& operation) {
  // A pointer to the caller's function is enough: it is cleared before this call returns.
  run_operation = &operation;
  run_on_its_own_stack();
  run_operation = nullptr;
  return run_status;
}

void run_the_operation() {
  (*run_operation)();
  end_run(-1);
}

void start(std::vector<Read> script, std::size_t refused_write) {
  // This also drops any limit or refusal set earlier, so `refuse_rooms_beyond` and `refuse_close`
  // take effect only when called after `start`.
  stream = Stream{};
  stream.script = std::move(script);
  stream.refused_write = refused_write;
  // The console's buffers, empty as at process start.
  console_buffers::input.next = 0;
  console_buffers::input.end = 0;
  console_buffers::input.line_feed_may_follow = false;
  console_buffers::output.size = 0;
}

void refuse_rooms_beyond(std::size_t size) {
  stream.largest_room = size;
}

void refuse_close() {
  stream.close_refused = true;
}

std::size_t closes() {
  return static_cast<std::size_t>(std::count(stream.events.begin(), stream.events.end(), "close"));
}

std::size_t reads_asked() {
  return stream.reads;
}

const std::vector<const char*>& read_destinations() {
  return stream.read_destinations;
}

std::size_t steps_begun() {
  // A step taken in part counts as begun: with two steps finished and 3 bytes of the third
  // delivered, this gives 3.
  return stream.next_step + (stream.taken_of_step > 0 ? 1 : 0);
}

std::size_t read_that_brought_end_mark() {
  return stream.read_with_end_mark;
}

const std::string& output() {
  return stream.output;
}

const std::vector<std::string>& output_writes() {
  return stream.output_writes;
}

const std::string& error_output() {
  return stream.error_output;
}

const std::vector<std::string>& events() {
  return stream.events;
}

}  // namespace scripted

namespace os {

using scripted::stream;

ReadResult read_input(char* buffer, std::size_t capacity) {
  stream.events.emplace_back("read");
  ++stream.reads;
  stream.read_destinations.push_back(buffer);
  if (stream.next_step >= stream.script.size()) return {0, 0};
  const scripted::Read& read = stream.script[stream.next_step];
  if (read.failure_code != 0) {
    ++stream.next_step;
    return {0, read.failure_code};
  }
  // A step of 10 bytes read with a capacity of 4 arrives as 4, 4 and 2; only the last read moves
  // on to the next step. An empty step gives a count of 0 and is used up by one read.
  const std::size_t count = std::min(capacity, read.bytes.size() - stream.taken_of_step);
  read.bytes.copy(buffer, count, stream.taken_of_step);
  if (stream.read_with_end_mark == 0 && std::memchr(buffer, 26, count) != nullptr) {
    stream.read_with_end_mark = stream.reads;
  }
  stream.taken_of_step += count;
  if (stream.taken_of_step == read.bytes.size()) {
    ++stream.next_step;
    stream.taken_of_step = 0;
  }
  return {count, 0};
}

bool write_output(const char* bytes, std::size_t size) {
  // A refused write is not recorded, so the count stays put and every later write is refused too.
  // With `refused_write` 2, the first two succeed.
  if (stream.output_writes.size() == stream.refused_write) return false;
  stream.output.append(bytes, size);
  stream.output_writes.emplace_back(bytes, size);
  stream.events.push_back("write:" + std::string(bytes, size));
  return true;
}

bool close_output() {
  // Recorded even when the close is refused, so `closes` counts attempts.
  stream.events.emplace_back("close");
  return !stream.close_refused;
}

void write_error(const char* bytes, std::size_t size) {
  stream.error_output.append(bytes, size);
}

bool convert_input(Line&) {
  return true;
}

std::size_t page_size() {
  return 4096;
}

std::uint64_t call_location(const void* return_address) {
  // A return address points just past the call, so one byte less falls within the call
  // instruction.
  return reinterpret_cast<std::uintptr_t>(return_address) - 1;
}

void end_process(int status) {
  if (scripted::run_operation == nullptr) {
    std::fprintf(stderr, "the program ended with status %d outside scripted::exit_status_of\n",
                 status);
    std::abort();
  }
  scripted::end_run(status);
}

}  // namespace os

// The scripted rooms stand in for the system's, so that a test can make
// memory run out.
bool grow_room(Room& room, std::size_t size) {
  // A refusal, here or from `realloc`, leaves the room's old block and size as they were.
  if (size > scripted::stream.largest_room) return false;
  void* grown = std::realloc(room.start, size);
  if (grown == nullptr) return false;
  room.start = static_cast<char*>(grown);
  room.size = size;
  return true;
}

void free_room(Room& room) {
  std::free(room.start);
}
