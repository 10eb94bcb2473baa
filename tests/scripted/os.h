// A scripted stand-in for the operating system beneath the console layer:
// each read takes the next step of a script, and every write is recorded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace scripted {

// One answer of the input stream to a read: bytes, nothing, or a failure.
struct Read {
  std::string bytes;     // empty means the stream has nothing now
  int failure_code = 0;  // non-zero makes the read fail with this code
};

// Runs `operation` to the end of the program's run: on a stack of its own,
// which is left for good where the program would end (a failed operation
// ends it), as the process would leave it, so that nothing unwinds through
// the console layer, which is built without exceptions. Returns the exit
// status the program ended with, or -1 when `operation` returned instead.
int exit_status_of(const std::function<void()>& operation);

// The switch of stacks beneath it, one source file per system
// (run-posix.cc with ucontext, run-windows.cc with fibers);
// no thread or process is made, which emulators do not all allow.
// `run_on_its_own_stack` calls `run_the_operation` on a fresh stack and
// returns once `back_to_the_test` leaves that stack as it stands.
void run_on_its_own_stack();
void run_the_operation();
[[noreturn]] void back_to_the_test();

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
