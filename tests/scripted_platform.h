// A scripted stand-in for the operating system beneath the console layer:
// each read takes the next step of a script, and every write is recorded.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace scripted {

// One answer of the input stream to a read: bytes, nothing, or a failure.
struct Read {
  std::string bytes;     // empty means the stream has nothing now
  int failure_code = 0;  // non-zero makes the read fail with this code
};

// In a run that `status_ending` makes: forks the child that makes it (0 in
// the child, its process id here), ends the child with `status` and what the
// stream saw, and takes that back here once the child has ended.
pid_t start_child_run();
[[noreturn]] void end_child_run(int status);
int finish_child_run(pid_t child);

// Runs `operation` to the end of the program's run, in a child process of the
// test: where the program would end (a failed operation ends it), the child
// ends, without unwinding through the console layer, which is built without
// exceptions. What the stream saw there then comes back to this process, as
// if the operation had run here. Returns the exit status the program ended
// with, or -1 when `operation` returned instead.
template <typename Operation>
int status_ending(Operation operation) {
  const pid_t child = start_child_run();
  if (child == 0) {
    operation();
    end_child_run(-1);
  }
  return finish_child_run(child);
}

// Starts a fresh stream: the reads answer with `script` in order, then with
// nothing. A step of more bytes than a read asks for is delivered over as
// many reads as it takes. Writes are accepted until `refused_write`
// (0-based) is reached.
void start(std::vector<Read> script, std::size_t refused_write = static_cast<std::size_t>(-1));

// Makes memory run out for a line whose room would outgrow `size` bytes.
void refuse_rooms_beyond(std::size_t size);

// Makes the close of standard output report a failure.
void refuse_close();

// The number of times standard output was closed.
std::size_t closes();

// The number of reads asked so far.
std::size_t reads_asked();

// Where each read asked the stream to put its bytes, in order.
const std::vector<const char*>& read_destinations();

// The number of steps of the script that reads have begun to take.
std::size_t steps_begun();

// The read (counted from 1) that first delivered the end mark; 0 if none has.
std::size_t read_that_brought_end_mark();

// Everything standard output accepted, and each write call on its own.
const std::string& output();
const std::vector<std::string>& output_writes();

const std::string& error_output();

// Writes, reads and closes in the order they happened: "read",
// "write:<bytes>" or "close".
const std::vector<std::string>& events();

}  // namespace scripted
