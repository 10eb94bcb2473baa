/*
 * Turns Windows error numbers, code pages, byte counts and sizes into the answers that the console
 * code acts on. Nothing here calls the system or keeps state, so each result depends on the
 * arguments alone. Growing a room starts with plan_room; when address space is refused,
 * smaller_reservation is asked repeatedly until a request succeeds or it returns 0.
 */
#include "console/windows_rules.h"

namespace windows_rules {
namespace {

// A number whose low 16 bits are 0 must not end the program with status 0.
constexpr int unmapped_failure_code = 65535;
constexpr std::uint32_t console_request_size = 4096;
constexpr std::uint32_t largest_request_size = 0xFFFFFFFF;
constexpr unsigned utf7_code_page = 65000;
constexpr unsigned utf8_code_page = 65001;

}  // namespace

bool is_end_of_input(std::uint32_t error) {
  return error == error_broken_pipe;
}

bool read_was_interrupted(bool is_console, std::uint32_t count, std::uint32_t last_error) {
  return is_console && count == 0 && last_error == error_operation_aborted;
}

int read_failure_code(std::uint32_t error) {
  // Moves 19 to 31 onto 150 to 162: 21 becomes 152.
  if (error >= 19 && error <= 31) return static_cast<int>(error - 19 + 150);
  if (error == 32 || error == 145 || error == 183) return 5;
  if (error == 112) return 101;
  if (error == 206) return 3;
  // Only 16 bits are kept, so 65536 leaves 0 and becomes 65535.
  const int low_bits = static_cast<int>(error & 0xFFFF);
  return low_bits != 0 ? low_bits : unmapped_failure_code;
}

bool write_is_complete(bool is_console, unsigned output_code_page, std::uint32_t requested,
                       std::uint32_t written) {
  // Past this point the count is short, which only a console in a listed code page may report
  // without failure: a three-byte UTF-8 character can count as one.
  if (written >= requested) return true;
  if (!is_console) return false;
  switch (output_code_page) {
    case 1200:
    case 1201:
    case 12000:
    case 12001:
    case 65000:
    case 65001:
      return true;
    default:
      return false;
  }
}

bool converts_input(unsigned console_input_code_page, unsigned ansi_code_page) {
  return console_input_code_page != 0 && console_input_code_page != ansi_code_page;
}

bool takes_no_flags(unsigned code_page) {
  return code_page == 42 || code_page == utf7_code_page ||
         (code_page >= 50220 && code_page <= 50229) || code_page == 52936 || code_page == 54936 ||
         (code_page >= 57002 && code_page <= 57011);
}

ConversionStrictness conversion_strictness(unsigned from, unsigned to) {
  return {!takes_no_flags(from), !takes_no_flags(to) && to != utf8_code_page};
}

std::uint32_t read_request_size(bool is_console, std::size_t capacity) {
  const std::size_t limit = is_console ? console_request_size : largest_request_size;
  // The minimum is taken before the cast; a capacity of 4 GiB would otherwise narrow to a request
  // for 0 bytes.
  return static_cast<std::uint32_t>(capacity < limit ? capacity : limit);
}

RoomPlan plan_room(std::size_t size, std::size_t reserved, std::uint64_t commit_limit) {
  // Half the address range in whole granules, so that neither rounding up nor doubling below can
  // overflow.
  constexpr std::size_t largest =
      static_cast<std::size_t>(-1) / 2 / room_granularity * room_granularity;
  if (size > largest) return {0, 0};
  const std::size_t commit = (size + room_granularity - 1) / room_granularity * room_granularity;
  if (commit <= reserved) return {reserved, commit};
  // When replacing a reservation the caller passes a limit of 0, so this doubled size decides.
  const std::size_t least = reserved == 0 ? commit : 2 * commit;
  const std::uint64_t limit = commit_limit < largest ? commit_limit : largest;
  const auto whole_limit = static_cast<std::size_t>((limit + room_granularity - 1) /
                                                    room_granularity * room_granularity);
  return {whole_limit > least ? whole_limit : least, commit};
}

std::size_t smaller_reservation(std::size_t refused, std::size_t needed) {
  if (refused <= needed) return 0;
  const std::size_t half = refused / 2 / room_granularity * room_granularity;
  // Always less than `refused`, so the caller's loop ends.
  return half > needed ? half : needed;
}

}  // namespace windows_rules
