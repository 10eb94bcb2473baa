#include "quiz_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

// The state letter of process `pid` ('R', 'S', 'Z', ...); 0 once it is gone.
char state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // "1234 (quiz) S ...": the state follows the name's closing bracket.
  const std::size_t name_end = text.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= text.size() ? '\0' : text[name_end + 2];
}

bool has_ended(pid_t pid) {
  const char state = state_of(pid);
  return state == '\0' || state == 'Z' || state == 'X';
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

void close_descriptor(int& descriptor) {
  if (descriptor >= 0) close(descriptor);
  descriptor = -1;
}

// Reads the quiz's output and errors to their ends, or until the deadline,
// counting in `output_seen` the bytes the output has given; at the end, all
// there can be, so that nothing waits for more. A terminal reads as ended
// once the program has let go of it.
bool drain(StartedQuiz& quiz, std::string& errors, const Deadline& deadline,
           std::atomic<std::size_t>& output_seen) {
  pollfd streams[2] = {{quiz.output, POLLIN, 0}, {quiz.errors, POLLIN, 0}};
  std::string* sinks[2] = {&quiz.shown, &errors};
  int* descriptors[2] = {&quiz.output, &quiz.errors};
  bool finished = true;
  output_seen = quiz.shown.size();
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    if (deadline.passed()) {
      finished = false;
      break;
    }
    if (poll(streams, 2, deadline.left_ms()) <= 0) continue;
    for (int index = 0; index < 2; ++index) {
      if (streams[index].fd < 0 || streams[index].revents == 0) continue;
      char block[65536];
      const ssize_t count = read(streams[index].fd, block, sizeof block);
      if (count > 0) {
        sinks[index]->append(block, static_cast<std::size_t>(count));
        if (index == 0) output_seen = quiz.shown.size();
      } else if (count == 0 || errno != EINTR) {
        close_descriptor(*descriptors[index]);
        streams[index].fd = -1;
      }
    }
  }
  output_seen = static_cast<std::size_t>(-1);
  return finished;
}

// Feeds the input its pieces. After each, it waits until the program has
// read it and sleeps waiting for more, so that every piece comes with a read
// of its own, however loaded the machine; a program that has ended is fed no
// more.
void feed(int descriptor, const StartedQuiz& quiz, const std::atomic<std::size_t>& output_seen) {
  const QuizSetup& setup = quiz.setup;
  const Deadline deadline;
  const pid_t program = program_of(quiz);
  if (setup.input_after_output > 0) {
    wait_until([&] { return output_seen >= setup.input_after_output; }, deadline);
    wait_until([&] { return state_of(program) == 'S' || has_ended(program); }, deadline);
  }
  for (const std::string& piece : setup.input_pieces) {
    const std::uint64_t before = bytes_read(program);
    if (write(descriptor, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    wait_until(
        [&] {
          return (bytes_read(program) >= before + piece.size() && state_of(program) == 'S') ||
                 has_ended(program);
        },
        deadline);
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
  // Run where the test process's own standard streams are closed (a build
  // without standard input), a pipe made here or for a quiz would take
  // descriptor 0, 1 or 2 and be mistaken for a standard stream: those stay
  // taken by /dev/null.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) < 0 && open("/dev/null", O_RDWR) != descriptor) return -1;
  }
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

int Deadline::left_ms() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool wait_until_asleep(pid_t pid, Deadline deadline) {
  return wait_until([&] { return state_of(pid) == 'S'; }, deadline);
}

std::string temporary_path(const char* name) {
  return testing::TempDir() + "quiz-" + std::to_string(getpid()) + "-" + name;
}

std::string sparse_file(const char* name, const std::vector<Mark>& marks, std::uint64_t size) {
  std::string path = temporary_path(name);
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(descriptor, 0) << path;
  for (const Mark& mark : marks) {
    EXPECT_EQ(
        pwrite(descriptor, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.offset)),
        static_cast<ssize_t>(mark.bytes.size()));
  }
  EXPECT_EQ(ftruncate(descriptor, static_cast<off_t>(size)), 0);
  close(descriptor);
  return path;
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

namespace {

// An environment variable's value; `fallback` when it is unset or empty.
std::string setting(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0' ? fallback : value;
}

}  // namespace

std::string program_under_test() {
  return setting("QUIZ_PROGRAM", QUIZ_BUILT_PROGRAM);
}

std::string addr2line_for_program() {
  return setting("QUIZ_ADDR2LINE", QUIZ_HOST_ADDR2LINE);
}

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

std::string windows_launcher() {
  return setting("QUIZ_WINDOWS_LAUNCHER", "");
}

std::string windows_path(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& letter : windows) letter = letter == '/' ? '\\' : letter;
  return windows;
}

std::vector<std::string> quiz_command() {
  std::vector<std::string> command;
  std::istringstream runner(setting("QUIZ_RUNNER", ""));
  for (std::string word; runner >> word;) command.push_back(word);
  command.push_back(program_under_test());
  return command;
}

bool started_through(const char* runner) {
  return setting("QUIZ_RUNNER", "").find(runner) != std::string::npos;
}

std::string program_file_start(std::size_t size) {
  std::ifstream program(program_under_test(), std::ios::binary);
  std::string bytes(size, '\0');
  program.read(bytes.data(), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<std::size_t>(program.gcount()));
  return bytes;
}

bool program_is_32_bit() {
  constexpr char elf_class_32 = 1;  // EI_CLASS, the fifth byte
  const std::string header = program_file_start(5);
  return header.size() == 5 && header[4] == elf_class_32;
}

bool program_is_posix() {
  // A Windows program begins with "MZ", its DOS header.
  return program_file_start(2) != "MZ";
}

void PosixProgramOnly::SetUp() {
  if (!program_is_posix()) {
    GTEST_SKIP() << program_under_test() << " is a Windows program; these runs need a POSIX one";
  }
}

void WindowsProgramOnly::SetUp() {
  if (program_is_posix()) {
    GTEST_SKIP() << program_under_test() << " is a POSIX program; these runs need a Windows one";
  }
}

bool tool_found(const char* tool) {
  if (std::strchr(tool, '/') != nullptr) return access(tool, X_OK) == 0;
  std::istringstream path(setting("PATH", "/usr/bin:/bin"));
  for (std::string directory; std::getline(path, directory, ':');) {
    if (access((directory + "/" + tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

bool tests_required() {
  const std::string required = setting("QUIZ_REQUIRE_TESTS", "");
  return !required.empty() && required != "0" && required != "OFF" && required != "off";
}

QuizRun run_quiz_on_file(QuizSetup setup, const std::string& path) {
  setup.input_kind = InputKind::path;
  setup.input_path = path;
  QuizRun run = run_quiz(setup);
  unlink(path.c_str());
  return run;
}

StartedQuiz start_quiz(const QuizSetup& setup) {
  StartedQuiz quiz;
  quiz.setup = setup;
  std::vector<std::string> words = setup.wrapper;
  std::vector<std::string> command = quiz_command();
  if (!setup.windows_launch.empty()) {
    const std::string program = windows_path(command.back());
    command.back() = windows_launcher();
    command.insert(command.end(), setup.windows_launch.begin(), setup.windows_launch.end());
    command.push_back(program);
  }
  words.insert(words.end(), command.begin(), command.end());
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<char*> arguments = argument_vector(words);

  const bool input_is_file =
      setup.input_kind == InputKind::file || setup.input_kind == InputKind::path;
  if (input_is_file) {
    quiz.input_file =
        setup.input_kind == InputKind::path ? setup.input_path : temporary_path("input");
  }
  if (setup.input_kind == InputKind::file) write_file(quiz.input_file, setup.input);
  if (setup.output_kind == OutputKind::file) quiz.output_file = temporary_path("output");
  if (setup.error_kind == ErrorKind::file) quiz.error_file = temporary_path("errors");

  // The test process itself must survive writes to a quiz that has ended.
  signal(SIGPIPE, SIG_IGN);
  // Each pair: the program's end first, then the test's; -1 for none. A
  // pipe's read end is its first; the program reads from its input's.
  const auto make_stream = [](bool socket, bool program_reads, int(&ends)[2]) {
    int made[2];
    if ((socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, made)
                : pipe2(made, O_CLOEXEC)) != 0) {
      throw std::runtime_error("pipe");
    }
    ends[0] = made[program_reads ? 0 : 1];
    ends[1] = made[program_reads ? 1 : 0];
  };
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  int terminal[2] = {-1, -1};
  const bool on_terminal =
      setup.input_kind == InputKind::terminal || setup.output_kind == OutputKind::terminal;
  if (on_terminal) {
    if (openpty(&terminal[1], &terminal[0], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
    fcntl(terminal[1], F_SETFD, FD_CLOEXEC);
    fcntl(terminal[0], F_SETFD, FD_CLOEXEC);
  }
  if (setup.input_kind == InputKind::pipe || setup.input_kind == InputKind::socket) {
    make_stream(setup.input_kind == InputKind::socket, true, input);
  }
  const bool output_streamed = setup.output_kind == OutputKind::pipe ||
                               setup.output_kind == OutputKind::socket ||
                               setup.output_kind == OutputKind::pipe_without_reader;
  if (output_streamed) {
    make_stream(setup.output_kind == OutputKind::socket, false, output);
    if (setup.output_kind == OutputKind::pipe_without_reader) close_descriptor(output[1]);
    if (setup.output_non_blocking && fcntl(output[0], F_SETFL, O_NONBLOCK) != 0) {
      throw std::runtime_error("non-blocking output");
    }
    if (setup.output_pipe_size > 0 &&
        fcntl(output[0], F_SETPIPE_SZ, setup.output_pipe_size) != setup.output_pipe_size) {
      throw std::runtime_error("output pipe size");
    }
  }
  if (setup.error_kind == ErrorKind::pipe) make_stream(false, false, errors);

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
    // SIGPIPE by itself, so the child starts with the default. At a terminal
    // it leads a session of its own, as a shell's job would its group.
    if (on_terminal) {
      if (setsid() < 0 || ioctl(terminal[0], TIOCSCTTY, 0) != 0) failed("terminal: errno ");
    } else {
      start_own_group();
    }
    signal(SIGPIPE, SIG_DFL);
    switch (setup.input_kind) {
      case InputKind::file:
      case InputKind::path:
        redirect(open(quiz.input_file.c_str(), O_RDONLY | O_CLOEXEC), 0, "input file: errno ");
        break;
      case InputKind::pipe:
      case InputKind::socket:
        redirect(input[0], 0, "input stream: errno ");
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
      case InputKind::terminal:
        redirect(terminal[0], 0, "input terminal: errno ");
        break;
    }
    switch (setup.output_kind) {
      case OutputKind::pipe:
      case OutputKind::socket:
      case OutputKind::pipe_without_reader:
        redirect(output[0], 1, "output stream: errno ");
        break;
      case OutputKind::file:
        redirect(open(quiz.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 1,
                 "output file: errno ");
        break;
      case OutputKind::full_device:
        redirect(open("/dev/full", O_WRONLY | O_CLOEXEC), 1, "full output device: errno ");
        break;
      case OutputKind::closed:
        close(1);
        break;
      case OutputKind::terminal:
        redirect(terminal[0], 1, "output terminal: errno ");
        break;
    }
    switch (setup.error_kind) {
      case ErrorKind::pipe:
        redirect(errors[0], 2, "error pipe: errno ");
        break;
      case ErrorKind::closed:
        close(2);
        break;
      case ErrorKind::full_device:
        redirect(open("/dev/full", O_WRONLY | O_CLOEXEC), 2, "full error device: errno ");
        break;
      case ErrorKind::file:
        redirect(open(quiz.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 2,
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
    if (setup.data_limit != 0) {
      const rlimit limit = {setup.data_limit, setup.data_limit};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) failed("data limit: errno ");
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
  quiz.pid = child;
  for (int* programs_end : {&input[0], &output[0], &errors[0], &terminal[0]}) {
    close_descriptor(*programs_end);
  }
  quiz.input = input[1];
  quiz.output = output[1];
  quiz.errors = errors[1];
  if (on_terminal) {
    // One end of the terminal for each way the test uses it, each closed on its own.
    if (setup.input_kind == InputKind::terminal) quiz.input = dup(terminal[1]);
    if (setup.output_kind == OutputKind::terminal) quiz.output = dup(terminal[1]);
    close_descriptor(terminal[1]);
  }
  return quiz;
}

pid_t program_of(const StartedQuiz& quiz) {
  if (quiz.setup.wrapper.empty()) return quiz.pid;
  // The wrapper's child that runs another program: a wrapper may first
  // start copies of itself (strace does, to learn what the kernel offers).
  const auto program_file = [](pid_t pid) {
    char path[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t size = readlink(link.c_str(), path, sizeof path);
    return size > 0 ? std::string(path, static_cast<std::size_t>(size)) : std::string();
  };
  const std::string wrapper = program_file(quiz.pid);
  const std::string children =
      "/proc/" + std::to_string(quiz.pid) + "/task/" + std::to_string(quiz.pid) + "/children";
  pid_t program = -1;
  wait_until([&] {
    std::ifstream list(children);
    for (pid_t child; list >> child;) {
      const std::string file = program_file(child);
      if (!file.empty() && file != wrapper) {
        program = child;
        return true;
      }
    }
    return has_ended(quiz.pid);
  });
  return program;
}

void send(const StartedQuiz& quiz, const std::string& text) {
  EXPECT_EQ(write(quiz.input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

void close_input(StartedQuiz& quiz) {
  close_descriptor(quiz.input);
}

void close_output(StartedQuiz& quiz) {
  close_descriptor(quiz.output);
}

bool wait_for_shown(StartedQuiz& quiz, const std::string& text, std::size_t times) {
  const Deadline deadline;
  const auto count = [&] {
    std::size_t seen = 0;
    for (std::size_t at = 0; (at = quiz.shown.find(text, at)) != std::string::npos; ++at) ++seen;
    return seen;
  };
  while (count() < times) {
    pollfd ready = {quiz.output, POLLIN, 0};
    if (quiz.output < 0 || deadline.passed() || poll(&ready, 1, deadline.left_ms()) <= 0) {
      return false;
    }
    char block[4096];
    const ssize_t size = read(quiz.output, block, sizeof block);
    if (size <= 0) return false;
    quiz.shown.append(block, static_cast<std::size_t>(size));
  }
  return true;
}

bool wait_for_end(const StartedQuiz& quiz, Deadline deadline) {
  const auto process = static_cast<int>(syscall(SYS_pidfd_open, quiz.pid, 0));
  if (process < 0) return false;
  pollfd ended = {process, POLLIN, 0};
  const bool done = poll(&ended, 1, deadline.left_ms()) == 1;
  close(process);
  return done;
}

QuizRun finish_quiz(StartedQuiz& quiz) {
  QuizRun run;
  const Deadline deadline;
  std::atomic<std::size_t> output_seen{0};
  std::thread feeder;
  const QuizSetup& setup = quiz.setup;
  if (!setup.input_pieces.empty() || setup.input_after_output > 0) {
    feeder =
        std::thread(feed, std::exchange(quiz.input, -1), std::cref(quiz), std::cref(output_seen));
  }
  // Its streams ended, the program may still be running.
  const bool finished =
      drain(quiz, run.errors, deadline, output_seen) && wait_for_end(quiz, deadline);
  if (!finished) kill(-quiz.pid, SIGKILL);
  if (feeder.joinable()) feeder.join();
  close_input(quiz);
  const int status = finish_group(quiz.pid, &run.peak_bytes);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = quiz.shown;
  if (!quiz.output_file.empty()) run.output = read_file(quiz.output_file);
  if (!quiz.error_file.empty()) run.errors = read_file(quiz.error_file);
  for (const std::string* scratch : {&quiz.output_file, &quiz.error_file}) {
    if (!scratch->empty()) unlink(scratch->c_str());
  }
  if (setup.input_kind == InputKind::file) unlink(quiz.input_file.c_str());
  EXPECT_TRUE(finished) << "the quiz did not end within " << wait_limit.count() << " s; killed";
  return run;
}

QuizRun run_quiz(const QuizSetup& setup) {
  StartedQuiz quiz = start_quiz(setup);
  // A pipe without pieces is closed at once, as an empty input.
  if (setup.input_pieces.empty() && setup.input_after_output == 0) close_input(quiz);
  return finish_quiz(quiz);
}
