// Turns fuzz data into a scripted input stream: blocks of arbitrary bytes
// and sizes, with ends of input sprinkled among them.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "scripted_platform.h"

constexpr std::size_t largest_script = 64;

inline std::vector<scripted::Read> fuzz_script(FuzzedDataProvider& fuzz) {
  std::vector<scripted::Read> script;
  while (fuzz.remaining_bytes() > 0 && script.size() < largest_script) {
    // One step in eight reports nothing: an end of input that may be followed by more.
    if (fuzz.ConsumeIntegralInRange(0, 7) == 0) {
      script.push_back({""});
      continue;
    }
    std::string block = fuzz.ConsumeRandomLengthString(512);
    if (!block.empty()) script.push_back({block});
  }
  return script;
}
