// Runs to the end of the program on a stack of their own, switched to and
// from with ucontext.
#include <ucontext.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "scripted/os.h"

namespace scripted {
namespace {

// Deep enough for the driver and the console, and for the sanitizers' frames.
constexpr std::size_t run_stack_size = std::size_t{8} * 1024 * 1024;

ucontext_t test_context;
ucontext_t run_context;
// Every run's stack, kept to the end of the test process: what a run left on
// it (a line's room, say) stays held, as a process holds it until it ends.
std::vector<std::unique_ptr<char[]>>& run_stacks = *new std::vector<std::unique_ptr<char[]>>;

}  // namespace

void run_on_its_own_stack() {
  run_stacks.emplace_back(new char[run_stack_size]);
  if (getcontext(&run_context) != 0) std::abort();
  run_context.uc_stack.ss_sp = run_stacks.back().get();
  run_context.uc_stack.ss_size = run_stack_size;
  run_context.uc_link = nullptr;
  makecontext(&run_context, run_the_operation, 0);
  if (swapcontext(&test_context, &run_context) != 0) std::abort();
}

void back_to_the_test() {
  setcontext(&test_context);
  std::abort();
}

}  // namespace scripted
