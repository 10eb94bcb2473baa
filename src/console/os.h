// The seam between the console layer and the operating system beneath it:
// the three standard streams, the input code page, code locations and the
// end of the process. Each system's folder beside this one implements it:
// posix/ the streams of the POSIX C libraries (glibc, and the WebAssembly
// module's wasi-libc), linux/ and wasi/ the rest for each, windows/ all of it.
// The build picks the folders; tests link a scripted seam instead.
#pragma once

#include <cstddef>
#include <cstdint>

// The return address of the function that uses it, for call_location.
#if defined(__wasm__)
#define OS_RETURN_ADDRESS() nullptr
#else
#define OS_RETURN_ADDRESS() __builtin_return_address(0)
#endif

class Line;

namespace os {

// How many times in a row a stream's call may fail in a way that a real
// stream gives only for a while (interrupted, or not ready though a wait says
// it is) before the failure is taken as final. A real stream is far from it:
// a signal interrupts a call once, and a ready stream gives bytes or takes
// them. One that keeps failing so (a FUSE file system that answers every
// call so) would otherwise make the program spin for ever.
constexpr int most_failures_in_a_row = 1000;

struct ReadResult {
  std::size_t count;  // bytes placed in the buffer; 0 means nothing more now
  int failure_code;   // 0, or the code (1 to 65535) that ends the program
};

// Waits for and reads up to `capacity` bytes of standard input. The end of
// input, a closed pipe included, is a count of 0 and no failure.
ReadResult read_input(char* buffer, std::size_t capacity);

// Writes all `size` bytes to standard output; false when the stream refuses
// them, so that the caller ends the program.
bool write_output(const char* bytes, std::size_t size);

// Closes standard output; false when the close reports that bytes written
// before it may be lost. Nothing more is written to it afterwards.
bool close_output();

// Writes to standard error as far as it will take the bytes.
void write_error(const char* bytes, std::size_t size);

// Converts an input line, in place, from the console's input code page to
// the one the program compares in; nothing where there is nothing to convert.
// False when memory runs out.
bool convert_input(Line& line);

// The size of the system's memory pages (4 KiB on x86-64; 4, 16 or 64 KiB
// on ARM64, as the kernel was built).
std::size_t page_size();

// Where the call that returns to `return_address` lies: the address of its
// last byte, as the toolchain's addr2line takes it, the same on every run of
// the same binary. WebAssembly has no return addresses: there the host reads
// the call from its own stack, and the argument is null.
std::uint64_t call_location(const void* return_address);

[[noreturn]] void end_process(int status);

}  // namespace os
