/*
 * Plays the platform beneath the console from a script and records in `stream` what the console
 * asks of it. A run that ends the process happens in a forked child: `start_child_run` opens a
 * pipe and forks, `end_process` in the child sends the record through `end_child_run`, and
 * `finish_child_run` in the parent reads it back over its own record. `saw` and `take_back` are
 * the two ends of that transfer and must keep the same fields in the same order. `start` comes
 * before the `refuse_` calls, because it resets their settings.
 */
#include "scripted_platform.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/console_reset.h"
#include "console/platform.h"

namespace scripted {
namespace {

struct Stream {
  std::vector<Read> script;
  std::size_t next_step = 0;
  std::size_t taken_of_step = 0;  // bytes of the next step already delivered
  std::size_t reads = 0;
  std::vector<const char*> read_destinations;
  std::size_t read_with_end_mark = 0;
  std::size_t refused_write = 0;
  std::string output;
  std::vector<std::string> output_writes;
  std::string error_output;
  std::vector<std::string> events;
  bool close_refused = false;
  std::size_t largest_room = static_cast<std::size_t>(-1);
};

// A fork copies this, so the child's changes reach the test only through the pipe.
Stream stream;

// Whether this process is the child of a run that status_ending makes, and
// its end of the pipe that takes what the stream saw back to the test.
int child_run_report = -1;

// What the stream saw, as bytes: each number, then each string by its size.
void put_number(std::string& bytes, std::uint64_t number) {
  // The bytes go in the machine's own order, which is enough between a process and its fork.
  bytes.append(reinterpret_cast<const char*>(&number), sizeof number);
}

void put_text(std::string& bytes, const std::string& text) {
  // The size goes first, so a text may hold any byte: "read" becomes 8 bytes holding 4, then its 4
  // letters.
  put_number(bytes, text.size());
  bytes += text;
}

std::uint64_t take_number(const std::string& bytes, std::size_t& at) {
  std::uint64_t number = 0;
  bytes.copy(reinterpret_cast<char*>(&number), sizeof number, at);
  at += sizeof number;
  return number;
}

std::string take_text(const std::string& bytes, std::size_t& at) {
  const auto size = static_cast<std::size_t>(take_number(bytes, at));
  std::string text = bytes.substr(at, size);
  at += size;
  return text;
}

// Leaves out the script and the refusal settings, which `take_back` leaves as they are in the
// parent's record.
std::string saw(int status) {
  std::string bytes;
  // Widened with its sign, so that a status of -1 comes back as -1.
  put_number(bytes, static_cast<std::uint64_t>(static_cast<std::int64_t>(status)));
  for (const std::size_t number :
       {stream.next_step, stream.taken_of_step, stream.reads, stream.read_with_end_mark}) {
    put_number(bytes, number);
  }
  put_number(bytes, stream.read_destinations.size());
  for (const char* destination : stream.read_destinations) {
    put_number(bytes, reinterpret_cast<std::uintptr_t>(destination));
  }
  for (const std::string* text : {&stream.output, &stream.error_output}) put_text(bytes, *text);
  for (const std::vector<std::string>* texts : {&stream.output_writes, &stream.events}) {
    put_number(bytes, texts->size());
    for (const std::string& text : *texts) put_text(bytes, text);
  }
  return bytes;
}

// Takes back what `saw` gave; returns the status.
int take_back(const std::string& bytes) {
  std::size_t at = 0;
  const auto status = static_cast<int>(static_cast<std::int64_t>(take_number(bytes, at)));
  for (std::size_t* number :
       {&stream.next_step, &stream.taken_of_step, &stream.reads, &stream.read_with_end_mark}) {
    *number = static_cast<std::size_t>(take_number(bytes, at));
  }
  stream.read_destinations.resize(static_cast<std::size_t>(take_number(bytes, at)));
  for (const char*& destination : stream.read_destinations) {
    // An address from the child can be compared with others, but what the child put there is not
    // in the parent's memory.
    destination =
        reinterpret_cast<const char*>(static_cast<std::uintptr_t>(take_number(bytes, at)));
  }
  for (std::string* text : {&stream.output, &stream.error_output}) *text = take_text(bytes, at);
  for (std::vector<std::string>* texts : {&stream.output_writes, &stream.events}) {
    texts->resize(static_cast<std::size_t>(take_number(bytes, at)));
    for (std::string& text : *texts) text = take_text(bytes, at);
  }
  return status;
}

}  // namespace

pid_t start_child_run() {
  int report[2];
  if (pipe(report) != 0) std::abort();
  // Text still buffered here would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(report[0]);
    child_run_report = report[1];
    return 0;
  }
  // While the parent held this end open, its reads would never come to the end of the pipe.
  close(report[1]);
  child_run_report = report[0];
  return child;
}

void end_child_run(int status) {
  const std::string bytes = saw(status);
  for (std::size_t at = 0; at < bytes.size();) {
    // A write may take less than it is given: after 65536 of 100000 bytes, the next one offers the
    // other 34464.
    const ssize_t written = write(child_run_report, bytes.data() + at, bytes.size() - at);
    if (written <= 0) _exit(127);
    at += static_cast<std::size_t>(written);
  }
  // The run's own status is in the report, so 0 here only means that the report was sent whole.
  // `_exit` skips the exit handlers and buffers inherited from the test.
  _exit(0);
}

int finish_child_run(pid_t child) {
  std::string bytes;
  char block[65536];
  // Read to the end before waiting: a child whose report overfills the pipe cannot exit until it
  // is emptied.
  for (ssize_t count; (count = read(child_run_report, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(count));
  }
  close(child_run_report);
  child_run_report = -1;
  int wait_status = 0;
  if (waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status) ||
      WEXITSTATUS(wait_status) != 0 || bytes.empty()) {
    std::fprintf(stderr, "the child run ended without its report (wait status %d)\n", wait_status);
    std::abort();
  }
  return take_back(bytes);
}

void start(std::vector<Read> script, std::size_t refused_write) {
  stream = Stream{};
  stream.script = std::move(script);
  stream.refused_write = refused_write;
  reset_console();
}

void refuse_rooms_beyond(std::size_t size) {
  stream.largest_room = size;
}

void refuse_close() {
  stream.close_refused = true;
}

std::size_t closes() {
  // Refused closes count as well, since the event is recorded before the answer.
  return static_cast<std::size_t>(std::count(stream.events.begin(), stream.events.end(), "close"));
}

std::size_t reads_asked() {
  return stream.reads;
}

const std::vector<const char*>& read_destinations() {
  return stream.read_destinations;
}

std::size_t steps_begun() {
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

namespace platform {

using scripted::stream;

ReadResult read_input(char* buffer, std::size_t capacity) {
  stream.events.emplace_back("read");
  ++stream.reads;
  stream.read_destinations.push_back(buffer);
  if (stream.next_step >= stream.script.size()) return {0, 0};
  const scripted::Read& read = stream.script[stream.next_step];
  // A failing step is used up whole, and its bytes are not delivered.
  if (read.failure_code != 0) {
    ++stream.next_step;
    return {0, read.failure_code};
  }
  const std::size_t count = std::min(capacity, read.bytes.size() - stream.taken_of_step);
  read.bytes.copy(buffer, count, stream.taken_of_step);
  // `reads` has already counted this read, so the first is 1 and 0 stays free for none.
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
  // Compares with the writes accepted so far: 1 lets one write through and refuses the rest.
  if (stream.output_writes.size() == stream.refused_write) return false;
  stream.output.append(bytes, size);
  stream.output_writes.emplace_back(bytes, size);
  stream.events.push_back("write:" + std::string(bytes, size));
  return true;
}

bool close_output() {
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

std::uint64_t link_time_address(const void* code_address) {
  return reinterpret_cast<std::uintptr_t>(code_address);
}

void end_process(int status) {
  // Negative outside a run, where there is no pipe to report to.
  if (scripted::child_run_report < 0) {
    std::fprintf(stderr, "the program ended with status %d outside scripted::status_ending\n",
                 status);
    std::abort();
  }
  scripted::end_child_run(status);
}

}  // namespace platform

// The scripted rooms stand in for the platform's, so that a test can make
// memory run out.
bool grow_room(Room& room, std::size_t size) {
  if (size > scripted::stream.largest_room) return false;
  void* grown = std::realloc(room.start, size);
  // On failure the old block is still allocated and `room` still points to it.
  if (grown == nullptr) return false;
  room.start = static_cast<char*>(grown);
  room.size = size;
  return true;
}

void free_room(Room& room) {
  std::free(room.start);
}
