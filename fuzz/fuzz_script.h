// Turns fuzz data into a scripted input stream: blocks of arbitrary bytes
// and sizes and long runs of one byte, with ends of input sprinkled among
// them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "scripted/os.h"

constexpr std::size_t largest_script = 64;

inline std::vector<scripted::Read> fuzz_script(FuzzedDataProvider& fuzz) {
  std::vector<scripted::Read> script;
  while (fuzz.remaining_bytes() > 0 && script.size() < largest_script) {
    // One step in eight reports nothing: an end of input that may be followed by more.
    if (fuzz.ConsumeIntegralInRange(0, 7) == 0) {
      script.push_back({""});
      continue;
    }
    // One in eight is a run of one byte, long enough to outgrow the buffer.
    if (fuzz.ConsumeIntegralInRange(0, 7) == 0) {
      const auto length = fuzz.ConsumeIntegralInRange<std::size_t>(1, 2000);
      script.push_back({std::string(length, fuzz.ConsumeIntegral<char>())});
      continue;
    }
    std::string block = fuzz.ConsumeRandomLengthString(512);
    if (!block.empty()) script.push_back({block});
  }
  return script;
}
