// The Windows program's decisions, as plain functions of the facts they rest
// on (error numbers, handle kinds, code pages, counts), so that they can be
// tested anywhere, Windows not needed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace windows_rules {

// The system's error number for a pipe whose writer has gone.
constexpr std::uint32_t error_broken_pipe = 109;

// The system's error number for an operation cut short, as a console read is
// by Ctrl-C.
constexpr std::uint32_t error_operation_aborted = 995;

// Whether a failed ReadFile with `error` is the end of input, not a failure.
bool is_end_of_input(std::uint32_t error);

// Whether a ReadFile that succeeded with `count` bytes and left `last_error`
// was cut short by Ctrl-C and must be asked again: a console then reports 0
// bytes, as for Ctrl-Z, while the default handler ends the process on another
// thread. Only the error, cleared before the read, tells the two apart.
bool read_was_interrupted(bool is_console, std::uint32_t count, std::uint32_t last_error);

// The code (1 to 65535) that a failed read with `error` ends the program with.
int read_failure_code(std::uint32_t error);

// Whether a WriteFile that took `written` of `requested` bytes is complete. A
// console in a UTF code page counts characters, not bytes, in what it reports.
bool write_is_complete(bool is_console, unsigned output_code_page, std::uint32_t requested,
                       std::uint32_t written);

// Whether answers are converted: only when the process has a console whose
// input code page (0 without a console) differs from the ANSI one.
bool converts_input(unsigned console_input_code_page, unsigned ansi_code_page);

// How strictly a line is converted between two code pages: bytes invalid in
// `from` fail the conversion instead of vanishing, and a character that `to`
// lacks becomes its default character instead of a look-alike (a fullwidth C
// must never turn into the letter C). The code pages whose conversions refuse
// every flag (some carry a state from one character to the next) get none,
// and UTF-8, which holds every character exactly, needs no best-fit flag.
struct ConversionStrictness {
  bool invalid_input_fails;  // MB_ERR_INVALID_CHARS
  bool no_best_fit;          // WC_NO_BEST_FIT_CHARS
};
// Whether the conversions of `code_page` refuse every flag.
bool takes_no_flags(unsigned code_page);
ConversionStrictness conversion_strictness(unsigned from, unsigned to);

// How many bytes to ask of standard input at once, for a buffer of
// `capacity`. Older Windows serves console reads from a 64 KB heap, so a
// console is asked for little; a longer pasted line takes several reads.
std::uint32_t read_request_size(bool is_console, std::size_t capacity);

// Rooms for lines up to this size come from the C heap, where short lines
// cost least; a longer line's room is address space of its own.
constexpr std::size_t largest_heap_room = std::size_t{1} << 20;

// The granularity of Windows reservations, which commits keep to as well.
constexpr std::size_t room_granularity = 65536;

struct RoomPlan {
  std::size_t reserve;  // the reservation that holds the room: the one it has, or a new one
  std::size_t commit;   // bytes committed from the reservation's start
};

// How to give a room `size` bytes when it lies in a reservation of
// `reserved` bytes (0: it has none yet) on a system that can commit
// `commit_limit` bytes in all. A new reservation is as large as the longest
// line the system could hold, so that the room is committed range by range
// as the line grows and its bytes never move; one that is outgrown all the
// same is replaced by one twice the size. A reservation of 0 when no room of
// that size can exist.
RoomPlan plan_room(std::size_t size, std::size_t reserved, std::uint64_t commit_limit);

// The reservation to ask for after one of `refused` bytes could not be had,
// as where the process's address space is limited: half of it in whole
// granules, but no less than `needed`, the commit the plan makes; 0 once
// `needed` itself was refused, so that the line has run out of memory.
std::size_t smaller_reservation(std::size_t refused, std::size_t needed);

}  // namespace windows_rules
