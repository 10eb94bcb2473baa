#include "harness/strace.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "harness/scratch.h"

namespace {

// The system calls that make a call, as strace names them ("poll,ppoll").
const char* system_calls(Call call) {
  switch (call) {
    case Call::read:
      return "read";
    case Call::write:
      return "write";
    case Call::wait:
      return "poll,ppoll";
    case Call::close:
      return "close";
    case Call::none:
      break;
  }
  return "";
}

// The end of the argument that starts at `at`: the next comma or closing
// bracket outside quotes and brackets.
std::size_t argument_end(const std::string& line, std::size_t at) {
  int depth = 0;
  for (bool quoted = false; at < line.size(); ++at) {
    const char letter = line[at];
    if (quoted) {
      if (letter == '\\') {
        ++at;
      } else if (letter == '"') {
        quoted = false;
      }
    } else if (letter == '"') {
      quoted = true;
    } else if (letter == '[' || letter == '{' || letter == '(') {
      ++depth;
    } else if (letter == ']' || letter == '}' || (letter == ')' && depth > 0)) {
      --depth;
    } else if ((letter == ',' || letter == ')') && depth == 0) {
      break;
    }
  }
  return at;
}

// The call on one line of a log, false where the line holds none.
bool parse_call(const std::string& line, TracedCall& call) {
  if (line.find("<unfinished") != std::string::npos || line.find("resumed>") != std::string::npos) {
    return false;
  }
  std::size_t at = 0;
  if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
    at = line.find(' ');
    if (at == std::string::npos) return false;
    call.process = line.substr(0, at);
    at = line.find_first_not_of(' ', at);
    if (at == std::string::npos) return false;
  }
  const std::size_t open = line.find('(', at);
  if (open == std::string::npos || open == at) return false;
  call.name = line.substr(at, open - at);
  if (call.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
    return false;
  }
  at = open + 1;
  while (at < line.size() && line[at] != ')') {
    const std::size_t end = argument_end(line, at);
    call.arguments.push_back(line.substr(at, end - at));
    at = end < line.size() && line[end] == ',' ? end + 2 : end;
  }
  const std::size_t result = line.find(" = ", at);
  if (result == std::string::npos) return false;
  call.result = std::strtoll(line.c_str() + result + 3, nullptr, 0);
  call.injected = line.find("(INJECTED)", result) != std::string::npos;
  call.line = line;
  return true;
}

// strace logging the system calls `traced` ("read,write") to `trace`.
std::vector<std::string> strace_logging(const std::string& trace, const std::string& traced) {
  std::vector<std::string> wrapper = {strace, "-qq", "-o", trace, "-e", "trace=" + traced};
#ifdef QUIZ_SANITIZED
  // LeakSanitizer cannot work under ptrace and would fail the run at its end.
  wrapper.insert(wrapper.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
#endif
  return wrapper;
}

// Where each change falls, counted from 1 among all calls that a traced run
// of `setup` makes of its kind; 0 where there is no such call.
int overall_number(const QuizSetup& setup, const Change& change) {
  const std::string trace = temporary_path("count-trace");
  QuizSetup counted = setup;
  counted.wrapper = strace_logging(trace, system_calls(change.call));
  run_quiz(counted);
  const std::vector<TracedCall> calls = traced_calls(trace);
  int on_stream = 0;
  for (std::size_t number = 1; number <= calls.size(); ++number) {
    if (is_call_on(calls[number - 1], change.call, change.stream) && ++on_stream == change.nth) {
      return static_cast<int>(number);
    }
  }
  return 0;
}

// Whether each change fell on the call meant.
bool changed_the_calls_meant(const std::vector<TracedCall>& calls,
                             const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    if (change.call == Call::none) continue;
    int on_stream = 0;
    const TracedCall* changed = nullptr;
    for (const TracedCall& call : calls) {
      if (is_call_on(call, change.call, change.stream) && ++on_stream == change.nth) {
        changed = &call;
      }
    }
    if (changed == nullptr || !changed->injected) return false;
  }
  return true;
}

// What follows the first call's number in strace's when=: the range of
// calls that the change makes.
std::string when_after(const Change& change, int number) {
  if (change.onwards) return "+";
  if (change.times > 1) return ".." + std::to_string(number + change.times - 1);
  return "";
}

}  // namespace

std::vector<TracedCall> traced_calls(const std::string& trace) {
  std::vector<TracedCall> calls;
  {
    std::ifstream file(trace);
    for (std::string line; std::getline(file, line);) {
      TracedCall call;
      if (parse_call(line, call)) calls.push_back(call);
    }
  }
  unlink(trace.c_str());
  return calls;
}

bool is_call_on(const TracedCall& traced, Call call, int stream) {
  if (traced.arguments.empty()) return false;
  const std::string names = std::string(",") + system_calls(call) + ",";
  if (names.find("," + traced.name + ",") == std::string::npos) return false;
  const std::string descriptor = std::to_string(stream);
  // poll([{fd=0, events=POLLIN}], 1, -1)
  if (call == Call::wait) return traced.arguments[0].rfind("[{fd=" + descriptor + ",", 0) == 0;
  return traced.arguments[0] == descriptor;
}

ChangedRun run_with_changes(const QuizSetup& setup, const std::vector<Change>& changes) {
  // A change can miss when the run makes more or fewer calls than the count
  // before it: Node.js, which runs a WebAssembly module, writes to wake its
  // own threads as often as its load has it, so misses come in runs there.
  constexpr int attempts = 20;
  const std::string trace = temporary_path("trace");
  std::string traced;
  for (const Change& change : changes) {
    if (change.call == Call::none) continue;
    traced += (traced.empty() ? "" : ",") + std::string(system_calls(change.call));
  }
  ChangedRun changed;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    QuizSetup run = setup;
    run.wrapper = strace_logging(trace, traced);
    for (const Change& change : changes) {
      if (change.call == Call::none) continue;
      const int number = overall_number(setup, change);
      if (number == 0) return changed;
      run.wrapper.push_back("-e");
      run.wrapper.push_back(std::string("inject=") + system_calls(change.call) + ":" + change.what +
                            ":when=" + std::to_string(number) + when_after(change, number));
    }
    changed.run = run_quiz(run);
    changed.calls = traced_calls(trace);
    changed.changed = changed_the_calls_meant(changed.calls, changes);
    if (changed.changed) break;
  }
  return changed;
}
