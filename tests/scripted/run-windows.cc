// Runs to the end of the program on a stack of their own: a fiber, switched
// to and from the test's.
#include <windows.h>

#include <cstdlib>

#include "scripted/os.h"

namespace scripted {
namespace {

// Deep enough for the driver and the console.
constexpr SIZE_T run_stack_size = SIZE_T{8} * 1024 * 1024;

LPVOID test_fiber = nullptr;

void WINAPI run_the_operation_on(LPVOID) {
  run_the_operation();
}

}  // namespace

void run_on_its_own_stack() {
  if (test_fiber == nullptr) test_fiber = ConvertThreadToFiber(nullptr);
  if (test_fiber == nullptr) std::abort();
  // Left as it stands when the run ends, as a process leaves its memory.
  const LPVOID run_fiber = CreateFiber(run_stack_size, run_the_operation_on, nullptr);
  if (run_fiber == nullptr) std::abort();
  SwitchToFiber(run_fiber);
}

void back_to_the_test() {
  SwitchToFiber(test_fiber);
  std::abort();
}

}  // namespace scripted
