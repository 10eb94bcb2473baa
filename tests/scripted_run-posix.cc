// Runs to the end of the program on a stack of their own, switched to and
// from with ucontext.
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "scripted_platform.h"

namespace scripted {
namespace {

// Deep enough for the driver and the console, and for the sanitizers' frames.
constexpr std::size_t run_stack_size = std::size_t{8} * 1024 * 1024;

ucontext_t test_context;
ucontext_t run_context;
const std::function<void()>* run_operation = nullptr;
int run_status = -1;
// Every run's stack, kept to the end of the test process: what a run left on
// it (a line's room, say) stays held, as a process holds it until it ends.
std::vector<std::unique_ptr<char[]>>& run_stacks = *new std::vector<std::unique_ptr<char[]>>;

void run_operation_to_its_end() {
  (*run_operation)();
  end_run(-1);
}

}  // namespace

bool run_under_way() {
  return run_operation != nullptr;
}

int run_to_end(const std::function<void()>& operation) {
  run_stacks.emplace_back(new char[run_stack_size]);
  if (getcontext(&run_context) != 0) std::abort();
  run_context.uc_stack.ss_sp = run_stacks.back().get();
  run_context.uc_stack.ss_size = run_stack_size;
  run_context.uc_link = nullptr;
  makecontext(&run_context, run_operation_to_its_end, 0);
  run_operation = &operation;
  if (swapcontext(&test_context, &run_context) != 0) std::abort();
  run_operation = nullptr;
  return run_status;
}

void end_run(int status) {
  run_status = status;
  setcontext(&test_context);
  std::abort();
}

}  // namespace scripted
