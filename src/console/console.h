// Line-oriented console input and output on the process's standard streams.
//
// Line breaks: every output line ends with CR LF. An input line ends at LF,
//   CR LF or a lone CR; the byte after a lone CR begins the next line. A
//   line that ends at a CR with nothing after it yet is over at once; an LF
//   that arrives next is the rest of its line break.
// End mark: byte 26 (Ctrl-Z) ends the input wherever it stands. It is never
//   taken, so once reached every later read stops at it without asking the
//   stream again. End of input is not an error: reads then yield nothing, and
//   the next operation asks the stream again.
// Delivery: output is buffered and handed to standard output at every line
//   end and before the program waits for input, whatever the stream is. At
//   the end of a run standard output is closed, since some file systems only
//   then report that bytes they took were lost.
// Failures: an operation either completes or ends the process with a
//   "Runtime error" report on standard error and the failure's code as exit
//   status: 101 for a refused write, 203 when a line outgrows memory, the
//   system's code for a failed read. No operation returns an error. Text
//   written before a failed read is delivered before the report.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/line.h"

// Writes the bytes of `text`, without a line break.
void write_text(std::string_view text);

// Writes CR LF, ending the current output line.
void end_line();

// Writes `value` in decimal: a minus sign when negative, no padding.
void write_int(std::int32_t value);

// Returns the next input line without its line break and takes the break.
Line read_line();

// Takes and throws away the input up to and including the next line break.
void skip_line();

// Ends the output: delivers what is pending and closes standard output. A
// failed close is a refused write, since the transcript may then be lost.
void close_output();
