#include "quiz_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// A run still going after this long is stuck waiting; it is killed.
constexpr int run_time_limit_ms = 120'000;

void write_file(const std::string& path, const std::string& bytes) {
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (descriptor < 0) throw std::runtime_error("cannot create " + path);
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t written = write(descriptor, bytes.data() + at, bytes.size() - at);
    if (written <= 0) throw std::runtime_error("cannot write " + path);
    at += static_cast<std::size_t>(written);
  }
  close(descriptor);
}

std::string read_file(const std::string& path) {
  std::string bytes;
  const int descriptor = open(path.c_str(), O_RDONLY);
  if (descriptor < 0) return bytes;
  char block[65536];
  for (ssize_t count; (count = read(descriptor, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<std::size_t>(count));
  }
  close(descriptor);
  return bytes;
}

// Reads both pipes to their ends, or until the time limit, counting in
// `output_seen` the bytes standard output has given; at the end, all there
// can be, so that nothing waits for more.
bool drain(int output, int errors, std::string& output_bytes, std::string& error_bytes,
           std::atomic<std::size_t>& output_seen) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(run_time_limit_ms);
  pollfd pipes[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
  std::string* sinks[2] = {&output_bytes, &error_bytes};
  bool finished = true;
  while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      finished = false;
      break;
    }
    if (poll(pipes, 2, static_cast<int>(left.count())) < 0) continue;
    for (int index = 0; index < 2; ++index) {
      if (pipes[index].fd < 0 || pipes[index].revents == 0) continue;
      char block[65536];
      const ssize_t count = read(pipes[index].fd, block, sizeof block);
      if (count > 0) {
        sinks[index]->append(block, static_cast<std::size_t>(count));
        if (index == 0) output_seen = output_bytes.size();
      } else {
        close(pipes[index].fd);
        pipes[index].fd = -1;
      }
    }
  }
  output_seen = static_cast<std::size_t>(-1);
  return finished;
}

// The bytes process `pid` has read so far, as the kernel counts them.
std::uint64_t bytes_read(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string field; io >> field;) {
    std::uint64_t value = 0;
    io >> value;
    if (field == "rchar:") return value;
  }
  return 0;
}

// Feeds the pipe its pieces. After each, it waits until the program has read
// it and sleeps waiting for more, so that every piece comes with a read of its
// own, however loaded the machine. A program started through another
// (strace, say) is not the child itself; then the fixed delay before the
// first piece is all there is.
void feed(int descriptor, pid_t program, const QuizSetup& setup,
          const std::atomic<std::size_t>& output_seen) {
  while (output_seen < setup.input_after_output) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(setup.input_delay_ms));
  const bool watched = setup.wrapper.empty();
  for (const std::string& piece : setup.input_pieces) {
    const std::uint64_t before = watched ? bytes_read(program) : 0;
    if (write(descriptor, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    if (!watched) continue;
    // Up to 2 s for each, so that a program that stops reading is not fed
    // more slowly than it would be ended.
    for (int waited_ms = 0; waited_ms < 2'000 && bytes_read(program) < before + piece.size();
         ++waited_ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    wait_until_asleep(program, 2'000);
  }
  close(descriptor);
}

// What the test process tells its guardian, one record per write, which a
// pipe delivers whole.
struct GuardianNote {
  char kind;  // 'g' guard a group, 'r' release it, 't' guard a tmux server, 'u' release it
  pid_t leader;
  char server[64];
};

constexpr std::size_t most_guarded = 256;

// Kills what it was told of once the test process has ended: then its end
// of the pipe reads as the end.
[[noreturn]] void guard(int notes) {
  pid_t groups[most_guarded] = {};
  char servers[most_guarded][sizeof GuardianNote::server] = {};
  GuardianNote note;
  while (read(notes, &note, sizeof note) == static_cast<ssize_t>(sizeof note)) {
    note.server[sizeof note.server - 1] = '\0';
    for (std::size_t slot = 0; slot < most_guarded; ++slot) {
      if (note.kind == 'g' && groups[slot] == 0) {
        groups[slot] = note.leader;
        break;
      }
      if (note.kind == 'r' && groups[slot] == note.leader) {
        groups[slot] = 0;
        break;
      }
      if (note.kind == 't' && servers[slot][0] == '\0') {
        std::strcpy(servers[slot], note.server);
        break;
      }
      if (note.kind == 'u' && std::strcmp(servers[slot], note.server) == 0) {
        servers[slot][0] = '\0';
        break;
      }
    }
  }
  for (const pid_t group : groups) {
    if (group > 0) kill(-group, SIGKILL);
  }
  for (char* server : servers) {
    if (server[0] == '\0') continue;
    const pid_t killer = fork();
    if (killer == 0) {
      execlp("tmux", "tmux", "-f", "/dev/null", "-L", server, "kill-server",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (killer > 0) waitpid(killer, nullptr, 0);
  }
  _exit(0);
}

// The write end of the pipe to the guardian, or -1 when it could not start.
int start_guardian() {
  int notes[2];
  if (pipe2(notes, O_CLOEXEC) != 0) return -1;
  const pid_t middle = fork();
  if (middle == 0) {
    // Twice forked and in a session of its own, the guardian is no longer
    // the test's child: neither ctest's kill of the test's process tree nor
    // a Ctrl-C at its terminal reaches it.
    if (fork() != 0) _exit(0);
    setsid();
    const int nowhere = open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3; ++standard) dup2(nowhere, standard);
    for (int descriptor = 3; descriptor < 1024; ++descriptor) {
      if (descriptor != notes[0]) close(descriptor);
    }
    guard(notes[0]);
  }
  close(notes[0]);
  if (middle < 0) {
    close(notes[1]);
    return -1;
  }
  waitpid(middle, nullptr, 0);
  return notes[1];
}

const int guardian = start_guardian();

void tell_guardian(char kind, pid_t leader, const std::string& server) {
  GuardianNote note = {kind, leader, {}};
  server.copy(note.server, sizeof note.server - 1);
  if (guardian < 0 || write(guardian, &note, sizeof note) != static_cast<ssize_t>(sizeof note)) {
    ADD_FAILURE() << "the guardian of the test's processes is not there";
  }
}

}  // namespace

void start_own_group() {
  setpgid(0, 0);
}

void guard_group(pid_t leader) {
  tell_guardian('g', leader, "");
}

void release_group(pid_t leader) {
  tell_guardian('r', leader, "");
}

int finish_group(pid_t leader, std::uint64_t* peak_bytes) {
  // Not reaped yet, the leader keeps its group's number from being reused.
  siginfo_t ended = {};
  waitid(P_PID, static_cast<id_t>(leader), &ended, WEXITED | WNOWAIT);
  kill(-leader, SIGKILL);
  int status = 0;
  rusage usage = {};
  wait4(leader, &status, 0, &usage);
  release_group(leader);
  if (peak_bytes != nullptr) *peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return status;
}

void guard_tmux_server(const std::string& name) {
  tell_guardian('t', 0, name);
}

void release_tmux_server(const std::string& name) {
  tell_guardian('u', 0, name);
}

bool wait_until_asleep(pid_t pid, int limit_ms) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  for (int waited_ms = 0; waited_ms < limit_ms; ++waited_ms) {
    std::ifstream stat(path);
    std::string text;
    std::getline(stat, text);
    // "1234 (quiz) S ...": the state follows the name's closing bracket.
    const std::size_t name_end = text.rfind(')');
    if (name_end != std::string::npos && text.compare(name_end + 2, 1, "S") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::string temporary_path(const char* name) {
  return testing::TempDir() + "quiz-" + std::to_string(getpid()) + "-" + name;
}

std::string shell_quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char letter : word) {
    quoted += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
  }
  return quoted + "'";
}

std::string output_of(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  std::string text;
  char block[4096];
  for (std::size_t count; (count = fread(block, 1, sizeof block, pipe)) > 0;) {
    text.append(block, count);
  }
  pclose(pipe);
  return text;
}

std::vector<std::string> trace_lines(const std::string& trace) {
  std::vector<std::string> lines;
  {
    std::ifstream file(trace);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
  }
  unlink(trace.c_str());
  return lines;
}

std::vector<char*> argument_vector(std::vector<std::string>& words) {
  std::vector<char*> arguments;
  arguments.reserve(words.size() + 1);
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  return arguments;
}

std::vector<std::string> quiz_command() {
  std::vector<std::string> command;
  const std::string list = QUIZ_COMMAND;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t end = std::min(list.find('|', at), list.size());
    command.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return command;
}

bool started_through(const char* runner) {
  return quiz_command().front().find(runner) != std::string::npos;
}

QuizRun run_quiz(const QuizSetup& setup) {
  std::vector<std::string> words = setup.wrapper;
  const std::vector<std::string> command = quiz_command();
  words.insert(words.end(), command.begin(), command.end());
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> arguments = argument_vector(words);

  const std::string input_file =
      setup.input_kind == InputKind::path ? setup.input_path : temporary_path("input");
  if (setup.input_kind == InputKind::file) write_file(input_file, setup.input);
  const std::string output_file = temporary_path("output");
  const std::string error_file = temporary_path("errors");

  // The test process itself must survive writes to a quiz that has ended.
  signal(SIGPIPE, SIG_IGN);
  int input_pipe[2] = {-1, -1};
  int output_pipe[2] = {-1, -1};
  int error_pipe[2];
  int dead_pipe[2] = {-1, -1};
  if (setup.output_kind == OutputKind::pipe_without_reader) {
    if (pipe2(dead_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    close(dead_pipe[0]);
  }
  if (setup.input_kind == InputKind::pipe && pipe2(input_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  if (pipe2(output_pipe, O_CLOEXEC) != 0 || pipe2(error_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");

  // A file size limit is how these tests fill a disk. Windows has no signal
  // for it, but wine, a Linux process, would be killed by SIGXFSZ before the
  // program saw the write fail as Windows reports a full disk.
  const bool ignore_file_size_signal = setup.file_size_limit >= 0 && started_through("wine");
  // The child tells through this pipe what it could not set up; exec closes
  // it, so that the test reads its end at once when all went well.
  int setup_report[2];
  if (pipe2(setup_report, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    const auto failed = [&](const char* what) {
      const int error = errno;
      const ssize_t ignored = write(setup_report[1], what, strlen(what));
      const char digits[3] = {static_cast<char>('0' + error / 100 % 10),
                              static_cast<char>('0' + error / 10 % 10),
                              static_cast<char>('0' + error % 10)};
      const ssize_t also_ignored = write(setup_report[1], digits, sizeof digits);
      static_cast<void>(ignored + also_ignored);
      _exit(127);
    };
    // Makes `descriptor`, just opened or made, standard stream `stream`.
    const auto redirect = [&](int descriptor, int stream, const char* what) {
      if (descriptor < 0 || dup2(descriptor, stream) < 0) failed(what);
    };
    // Only calls that are safe after fork, up to exec. The program must ignore
    // SIGPIPE by itself, so the child starts with the default.
    start_own_group();
    signal(SIGPIPE, SIG_DFL);
    switch (setup.input_kind) {
      case InputKind::file:
      case InputKind::path: {
        redirect(open(input_file.c_str(), O_RDONLY | O_CLOEXEC), 0, "input file: errno ");
        break;
      }
      case InputKind::pipe:
        redirect(input_pipe[0], 0, "input pipe: errno ");
        if (setup.input_non_blocking && fcntl(0, F_SETFL, O_NONBLOCK) != 0) {
          failed("non-blocking input: errno ");
        }
        break;
      case InputKind::closed:
        close(0);
        break;
      case InputKind::directory:
        redirect(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0, "input directory: errno ");
        break;
    }
    switch (setup.output_kind) {
      case OutputKind::pipe:
        redirect(output_pipe[1], 1, "output pipe: errno ");
        break;
      case OutputKind::file:
        redirect(open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 1,
                 "output file: errno ");
        break;
      case OutputKind::full_device:
        redirect(open("/dev/full", O_WRONLY | O_CLOEXEC), 1, "full output device: errno ");
        break;
      case OutputKind::closed:
        close(1);
        break;
      case OutputKind::pipe_without_reader:
        redirect(dead_pipe[1], 1, "output pipe without reader: errno ");
        break;
    }
    switch (setup.error_kind) {
      case ErrorKind::pipe:
        redirect(error_pipe[1], 2, "error pipe: errno ");
        break;
      case ErrorKind::closed:
        close(2);
        break;
      case ErrorKind::full_device:
        redirect(open("/dev/full", O_WRONLY | O_CLOEXEC), 2, "full error device: errno ");
        break;
      case ErrorKind::file:
        redirect(open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2,
                 "error file: errno ");
        break;
      case ErrorKind::output:
        redirect(1, 2, "error as output: errno ");
        break;
    }
    if (setup.address_space_limit != 0) {
      const rlimit limit = {setup.address_space_limit, setup.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) failed("address-space limit: errno ");
    }
    if (setup.file_size_limit >= 0) {
      const auto bytes = static_cast<rlim_t>(setup.file_size_limit);
      const rlimit limit = {bytes, bytes};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) failed("file size limit: errno ");
      if (ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
    }
    execvp(arguments[0], arguments.data());
    failed("exec: errno ");
  }
  close(setup_report[1]);
  std::string not_set_up;
  for (char byte; read(setup_report[0], &byte, 1) == 1;) not_set_up += byte;
  close(setup_report[0]);
  EXPECT_EQ(not_set_up, "") << "the quiz's process could not be set up";

  guard_group(child);
  close(output_pipe[1]);
  close(error_pipe[1]);
  if (dead_pipe[1] >= 0) close(dead_pipe[1]);
  std::atomic<std::size_t> output_seen{0};
  std::thread feeder;
  if (setup.input_kind == InputKind::pipe) {
    close(input_pipe[0]);
    feeder = std::thread(feed, input_pipe[1], child, std::cref(setup), std::cref(output_seen));
  }
  QuizRun run;
  const bool finished = drain(output_pipe[0], error_pipe[0], run.output, run.errors, output_seen);
  if (!finished) kill(child, SIGKILL);
  if (feeder.joinable()) feeder.join();
  const int status = finish_group(child, &run.peak_bytes);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (setup.output_kind == OutputKind::file) run.output = read_file(output_file);
  if (setup.error_kind == ErrorKind::file) run.errors = read_file(error_file);
  unlink(output_file.c_str());
  unlink(error_file.c_str());
  if (setup.input_kind == InputKind::file) unlink(input_file.c_str());
  EXPECT_TRUE(finished) << "the quiz did not end within the time limit";
  return run;
}
