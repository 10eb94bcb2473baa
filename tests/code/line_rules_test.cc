// Every input up to a few bytes long, over the bytes the line rules tell
// apart, delivered in every split into reads, with and without a read that
// reports nothing: the console layer gives the lines and asks the stream
// exactly as often as a byte-at-a-time reference of the rules.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/console.h"
#include "scripted/os.h"
#include "scripted/reference_line_rules.h"

namespace {

constexpr char alphabet[] = {'C', 'c', '\r', '\n', reference::end_mark, 'x'};
constexpr std::size_t alphabet_size = sizeof alphabet;
constexpr std::size_t longest_input = 6;

// Operations in order: true for skip_line, false for read_line.
using Operations = std::vector<bool>;

// The steps of the script: `input` cut before each byte whose bit is set in
// `cuts`, and a step that reports nothing before piece `quiet` (none when
// `quiet` is past the last piece).
std::vector<scripted::Read> script_of(const std::string& input, unsigned cuts, std::size_t quiet) {
  std::vector<scripted::Read> script;
  std::string piece;
  for (std::size_t at = 0; at < input.size(); ++at) {
    if (at > 0 && ((cuts >> (at - 1)) & 1) != 0) {
      script.push_back({piece});
      piece.clear();
    }
    piece += input[at];
  }
  if (!piece.empty()) script.push_back({piece});
  if (quiet < script.size()) script.insert(script.begin() + static_cast<long>(quiet), {""});
  return script;
}

// Runs `operations` on the console and on the reference; the first
// difference, or an empty string.
std::string first_difference(const std::vector<scripted::Read>& script,
                             const Operations& operations) {
  scripted::start(script);
  reference::Input model{script, 0, "", 0};
  for (std::size_t index = 0; index < operations.size(); ++index) {
    std::string got;
    std::string expected;
    if (operations[index]) {
      skip_line();
      reference::skip_line(model);
    } else {
      got = std::string(read_line().text());
      expected = reference::read_line(model);
    }
    if (got != expected || scripted::reads_asked() != model.reads_asked) {
      std::string difference = "operation " + std::to_string(index);
      difference += ": line \"" + got + "\" after ";
      difference += std::to_string(scripted::reads_asked()) + " reads, expected \"";
      difference += expected + "\" after " + std::to_string(model.reads_asked);
      return difference;
    }
  }
  return "";
}

std::string shown(const std::vector<scripted::Read>& script) {
  std::string text;
  for (const scripted::Read& read : script) {
    text += "[";
    for (const char byte : read.bytes) {
      text += byte >= ' ' ? std::string(1, byte) : "\\" + std::to_string(byte);
    }
    text += "]";
  }
  return text;
}

// The operations of a run (a pause, answers, a pause), or skip_line and
// read_line in turn: enough of them to take every line and then some.
Operations operations_of(bool alternating) {
  const std::size_t count = longest_input + 3;
  Operations operations(count, false);
  for (std::size_t index = 0; index < count; ++index) {
    operations[index] = alternating ? index % 2 == 0 : index == 0 || index + 1 == count;
  }
  return operations;
}

// One test for each first byte and each order of operations, so that they
// can run side by side.
struct Slice {
  std::size_t first_byte;  // its place in the alphabet
  bool alternating;
};

class LineRules : public testing::TestWithParam<Slice> {};

TEST_P(LineRules, AgreeWithTheReferenceOnEveryShortInputAndSplit) {
  const Slice slice = GetParam();
  const Operations operations = operations_of(slice.alternating);
  // The empty input belongs to the first slice.
  if (slice.first_byte == 0) {
    ASSERT_EQ(first_difference({}, operations), "");
    ASSERT_EQ(first_difference({{""}}, operations), "");
  }
  for (std::size_t length = 1; length <= longest_input; ++length) {
    std::size_t inputs = 1;
    for (std::size_t at = 1; at < length; ++at) inputs *= alphabet_size;
    for (std::size_t number = 0; number < inputs; ++number) {
      std::string input(1, alphabet[slice.first_byte]);
      for (std::size_t rest = number, at = 1; at < length; ++at, rest /= alphabet_size) {
        input += alphabet[rest % alphabet_size];
      }
      for (unsigned cuts = 0; cuts < 1u << (length - 1); ++cuts) {
        const std::size_t pieces = script_of(input, cuts, length).size();
        for (std::size_t quiet = 0; quiet <= pieces; ++quiet) {
          const std::vector<scripted::Read> script = script_of(input, cuts, quiet);
          ASSERT_EQ(first_difference(script, operations), "") << shown(script);
        }
      }
    }
  }
}

std::vector<Slice> every_slice() {
  std::vector<Slice> slices;
  for (std::size_t first_byte = 0; first_byte < alphabet_size; ++first_byte) {
    slices.push_back({first_byte, false});
    slices.push_back({first_byte, true});
  }
  return slices;
}

std::string slice_name(const testing::TestParamInfo<Slice>& info) {
  const char* byte_names[] = {"C", "c", "CR", "LF", "EndMark", "Other"};
  return std::string(info.param.alternating ? "Alternating" : "QuizLike") + "From" +
         byte_names[info.param.first_byte];
}

INSTANTIATE_TEST_SUITE_P(Slices, LineRules, testing::ValuesIn(every_slice()), slice_name);

}  // namespace
