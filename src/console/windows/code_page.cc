#include "console/windows/code_page.h"

#include <windows.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "console/windows_rules.h"

namespace {

// A long line is converted a piece at a time, through a buffer of this many
// characters, so that converting it costs little more memory than the line.
constexpr std::size_t piece_size = 65536;

bool has_single_bytes(unsigned code_page) {
  CPINFO information = {};
  return GetCPInfo(code_page, &information) && information.MaxCharSize == 1;
}

// Where a piece from `begin` ends, at most `piece_size` bytes on and no
// further than `end`: in UTF-8 before the byte that starts the sequence it
// would cut (a run of more continuation bytes than a sequence has is invalid
// however it is cut).
std::size_t piece_end(const char* bytes, std::size_t begin, std::size_t end, bool utf8) {
  if (end - begin <= piece_size) return end;
  std::size_t stop = begin + piece_size;
  for (int back = 0; utf8 && back < 3 && (static_cast<unsigned char>(bytes[stop]) & 0xC0) == 0x80;
       ++back) {
    --stop;
  }
  return stop;
}

// A block of the C heap, given back at the end of its scope.
struct Block {
  void* bytes;
  ~Block() {
    std::free(bytes);
  }
};

struct Flags {
  DWORD decode;
  DWORD encode;
};

Flags strict_flags(unsigned from, unsigned to) {
  const windows_rules::ConversionStrictness strictness =
      windows_rules::conversion_strictness(from, to);
  return {strictness.invalid_input_fails ? static_cast<DWORD>(MB_ERR_INVALID_CHARS) : 0,
          strictness.no_best_fit ? static_cast<DWORD>(WC_NO_BEST_FIT_CHARS) : 0};
}

// The whole line at once, for the code pages that cannot be cut.
bool convert_whole(Line& line, unsigned from, unsigned to) {
  const Flags flags = strict_flags(from, to);
  const int size = static_cast<int>(line.size());
  const int wide_size = MultiByteToWideChar(from, flags.decode, line.data(), size, nullptr, 0);
  if (wide_size <= 0) return true;
  const Block wide = {std::malloc(static_cast<std::size_t>(wide_size) * sizeof(wchar_t))};
  if (wide.bytes == nullptr) return false;
  auto* characters = static_cast<wchar_t*>(wide.bytes);
  MultiByteToWideChar(from, flags.decode, line.data(), size, characters, wide_size);
  const int converted_size =
      WideCharToMultiByte(to, flags.encode, characters, wide_size, nullptr, 0, nullptr, nullptr);
  if (converted_size <= 0) return true;
  const Block converted = {std::malloc(static_cast<std::size_t>(converted_size))};
  if (converted.bytes == nullptr) return false;
  auto* bytes = static_cast<char*>(converted.bytes);
  WideCharToMultiByte(to, flags.encode, characters, wide_size, bytes, converted_size, nullptr,
                      nullptr);
  return line.assign(std::string_view(bytes, static_cast<std::size_t>(converted_size)));
}

// Between two code pages of single bytes each byte has one result, whatever
// stands beside it: a table of the 256, made with the system's conversions,
// converts the line in place in one pass once a first has found no byte
// that `from` lacks.
bool convert_by_table(Line& line, unsigned from, unsigned to) {
  const Flags flags = strict_flags(from, to);
  char converted[256];
  bool invalid[256];
  for (int byte = 0; byte < 256; ++byte) {
    const char source = static_cast<char>(byte);
    wchar_t character = 0;
    invalid[byte] = MultiByteToWideChar(from, flags.decode, &source, 1, &character, 1) != 1 ||
                    WideCharToMultiByte(to, flags.encode, &character, 1, &converted[byte], 1,
                                        nullptr, nullptr) != 1;
  }
  char* const bytes = line.data();
  const std::size_t size = line.size();
  for (std::size_t index = 0; index < size; ++index) {
    if (invalid[static_cast<unsigned char>(bytes[index])]) return true;
  }
  for (std::size_t index = 0; index < size; ++index) {
    bytes[index] = converted[static_cast<unsigned char>(bytes[index])];
  }
  return true;
}

// Piece by piece, in the line's own room: a first pass checks every piece
// and measures what it becomes; the second writes the result from the
// line's start over the bytes already read, which are first moved on by as
// much as the result ever runs ahead of them. `single_bytes_out`: `to`
// has one byte for each UTF-16 unit.
bool convert_by_pieces(Line& line, unsigned from, unsigned to, bool single_bytes_out) {
  const Flags flags = strict_flags(from, to);
  const bool utf8 = from == CP_UTF8;
  const std::size_t size = line.size();
  const Block wide = {std::malloc(piece_size * sizeof(wchar_t))};
  if (wide.bytes == nullptr) return false;
  auto* characters = static_cast<wchar_t*>(wide.bytes);
  std::size_t converted_size = 0;
  std::size_t lead = 0;
  for (std::size_t begin = 0; begin < size;) {
    const std::size_t end = piece_end(line.data(), begin, size, utf8);
    // A code page of single bytes gives one for each UTF-16 unit; only the
    // check of the bytes is needed then.
    const int count = MultiByteToWideChar(
        from, flags.decode, line.data() + begin, static_cast<int>(end - begin),
        single_bytes_out ? nullptr : characters, single_bytes_out ? 0 : piece_size);
    if (count <= 0) return true;
    const int bytes = single_bytes_out ? count
                                       : WideCharToMultiByte(to, flags.encode, characters, count,
                                                             nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return true;
    converted_size += static_cast<std::size_t>(bytes);
    begin = end;
    if (converted_size > begin && converted_size - begin > lead) lead = converted_size - begin;
  }
  if (!line.reserve(converted_size > size + lead ? converted_size : size + lead)) return false;
  char* const result = line.data();
  const char* const source = result + lead;
  if (lead != 0) std::memmove(result + lead, result, size);
  std::size_t written = 0;
  for (std::size_t begin = 0; begin < size;) {
    const std::size_t end = piece_end(source, begin, size, utf8);
    const int count = MultiByteToWideChar(from, flags.decode, source + begin,
                                          static_cast<int>(end - begin), characters, piece_size);
    const std::size_t room = converted_size - written;
    written += static_cast<std::size_t>(WideCharToMultiByte(
        to, flags.encode, characters, count, result + written,
        room < static_cast<std::size_t>(INT_MAX) ? static_cast<int>(room) : INT_MAX, nullptr,
        nullptr));
    begin = end;
  }
  line.set_size(written);
  return true;
}

}  // namespace

bool convert_line(Line& line, unsigned console_input_code_page, unsigned ansi_code_page) {
  if (!windows_rules::converts_input(console_input_code_page, ansi_code_page)) return true;
  bool ascii = true;
  for (const char byte : line.text()) ascii = ascii && static_cast<unsigned char>(byte) < 0x80;
  // ASCII stays as it is, even where a code page such as UTF-7 would read
  // some of it as an escape; so does a line that cannot be converted.
  if (ascii || line.size() > static_cast<std::size_t>(INT_MAX)) return true;
  const unsigned from = console_input_code_page;
  const unsigned to = ansi_code_page;
  // A line converts the same piece by piece as whole where neither side
  // carries a state and each character of `from` is found where a piece may
  // end: one byte each, or UTF-8, whose sequences show where they start.
  const bool stateless = !windows_rules::takes_no_flags(from) && !windows_rules::takes_no_flags(to);
  const bool single_bytes_in = has_single_bytes(from);
  const bool single_bytes_out = has_single_bytes(to);
  if (stateless && single_bytes_in && single_bytes_out) return convert_by_table(line, from, to);
  if (stateless && (single_bytes_in || from == CP_UTF8)) {
    return convert_by_pieces(line, from, to, single_bytes_out);
  }
  return convert_whole(line, from, to);
}
