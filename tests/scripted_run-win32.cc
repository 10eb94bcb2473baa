// Runs to the end of the program on a stack of their own: a fiber, switched
// to and from the test's.
#include <windows.h>

#include <cstdlib>

#include "scripted_platform.h"

namespace scripted {
namespace {

// Deep enough for the driver and the console.
constexpr SIZE_T run_stack_size = SIZE_T{8} * 1024 * 1024;

LPVOID test_fiber = nullptr;
const std::function<void()>* run_operation = nullptr;
int run_status = -1;

void WINAPI run_operation_to_its_end(LPVOID) {
  (*run_operation)();
  end_run(-1);
}

}  // namespace

bool run_under_way() {
  return run_operation != nullptr;
}

int run_to_end(const std::function<void()>& operation) {
  if (test_fiber == nullptr) test_fiber = ConvertThreadToFiber(nullptr);
  if (test_fiber == nullptr) std::abort();
  // Left as it stands when the run ends, as a process leaves its memory.
  const LPVOID run_fiber = CreateFiber(run_stack_size, run_operation_to_its_end, nullptr);
  if (run_fiber == nullptr) std::abort();
  run_operation = &operation;
  SwitchToFiber(run_fiber);
  run_operation = nullptr;
  return run_status;
}

void end_run(int status) {
  run_status = status;
  SwitchToFiber(test_fiber);
  std::abort();
}

}  // namespace scripted
