#include <stdlib.h>

#include "console/platform.h"

namespace platform {
namespace {

// The memory a WebAssembly module grows by, and the unit the host counts.
constexpr std::size_t wasm_page_size = 64 * 1024;

}  // namespace

// The host's answer for where the module's main called the console
// operation that failed: that call instruction's offset in the module's code
// section, which the module's debug information places; 0 where the host
// cannot read its stack.
extern "C" __attribute__((import_module("quiz_host"), import_name("call_location"))) std::uint64_t
host_call_location();

bool convert_input(Line&) {
  return true;
}

std::size_t page_size() {
  return wasm_page_size;
}

std::uint64_t call_location(const void*) {
  return host_call_location();
}

void end_process(int status) {
  _Exit(status);
}

}  // namespace platform
