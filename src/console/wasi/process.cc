#include <limits.h>
#include <stdlib.h>

#include "console/os.h"

namespace os {

// The host's answer for where the module's main called the console
// operation that failed: that call instruction's offset in the module's code
// section, which the module's debug information places; 0 where the host
// cannot read its stack.
extern "C" __attribute__((import_module("quiz_host"), import_name("call_location"))) std::uint64_t
host_call_location();

// Where a host that cannot suspend the module while a read waits (a browser
// without JavaScript Promise Integration, which runs the module's Asyncify
// build) keeps the module's stack in the meantime: Asyncify's record of where
// the saved stack goes next and where its room ends, then the room. The
// stack at a read holds about 200 bytes.
namespace {
alignas(16) unsigned char unwound_stack[4096];
unsigned char* unwind_record[2] = {unwound_stack, unwound_stack + sizeof unwound_stack};
}  // namespace

extern "C" __attribute__((export_name("quiz_unwind_record"))) unsigned char** quiz_unwind_record() {
  return unwind_record;
}

bool convert_input(Line&) {
  return true;
}

// WebAssembly's page, the unit its memory grows by (64 KiB), to which a long
// line's reads are aligned.
std::size_t page_size() {
  return PAGE_SIZE;
}

std::uint64_t call_location(const void*) {
  return host_call_location();
}

void end_process(int status) {
  _Exit(status);
}

}  // namespace os
