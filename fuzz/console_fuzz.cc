// Fuzzes the console input layer with arbitrary bytes in arbitrary blocks,
// long runs of one byte among them, against an input buffer made small for
// this build, so that lines outgrow it and are read straight into their own
// room. Properties: the lines read do not depend on how the bytes between
// two ends of input are split into blocks; no line holds LF, CR or the end
// mark; once a read has brought the end mark, the stream is never asked
// again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "fuzz_script.h"

namespace {

constexpr char end_mark = 26;
constexpr std::size_t largest_run = 400;

void require(bool holds) {
  if (!holds) std::abort();
}

// The same bytes with every run of blocks between two ends of input joined.
std::vector<scripted::Read> joined_blocks(const std::vector<scripted::Read>& script) {
  std::vector<scripted::Read> joined;
  for (const scripted::Read& read : script) {
    if (!read.bytes.empty() && !joined.empty() && !joined.back().bytes.empty()) {
      joined.back().bytes += read.bytes;
    } else {
      joined.push_back(read);
    }
  }
  return joined;
}

// Runs `operations` (bit set: skip_line, clear: read_line) over the script
// and returns what each read returned.
std::vector<std::string> run(const std::vector<scripted::Read>& script, std::uint64_t operations,
                             std::size_t count) {
  scripted::start(script);
  std::vector<std::string> lines;
  for (std::size_t index = 0; index < count; ++index) {
    if ((operations >> (index % 64)) & 1) {
      skip_line();
      lines.emplace_back("(skipped)");
    } else {
      lines.emplace_back(read_line().text());
      require(lines.back().find_first_of(std::string("\n\r") + end_mark) == std::string::npos);
    }
    const std::size_t end_mark_read = scripted::read_that_brought_end_mark();
    require(end_mark_read == 0 || scripted::reads_asked() == end_mark_read);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fuzz(data, size);
  const std::uint64_t operations = fuzz.ConsumeIntegral<std::uint64_t>();
  const std::vector<scripted::Read> script = fuzz_script(fuzz);
  // Enough operations to take every line of the script and then some.
  std::size_t count = script.size() + 3;
  for (const scripted::Read& read : script) {
    for (const char byte : read.bytes) count += byte == '\n' || byte == '\r';
  }
  if (count > largest_run) count = largest_run;
  require(run(script, operations, count) == run(joined_blocks(script), operations, count));
  return 0;
}
