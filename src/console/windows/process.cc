#include <windows.h>

#include "console/os.h"

namespace os {
namespace {

// The build links the program at this base; addresses relative to it are what
// the cross toolchain's addr2line reads, wherever the loader put the image.
constexpr std::uint64_t preferred_image_base = QUIZ_IMAGE_BASE;

}  // namespace

std::size_t page_size() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwPageSize;
}

std::uint64_t call_location(const void* return_address) {
  const auto image_base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return reinterpret_cast<std::uintptr_t>(return_address) - 1 - image_base + preferred_image_base;
}

void end_process(int status) {
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace os
