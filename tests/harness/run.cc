#include "harness/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "expected/transcript.h"
#include "harness/guardian.h"
#include "harness/program.h"
#include "harness/scratch.h"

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

}  // namespace

int Deadline::left_ms() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(at - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool wait_until_asleep(pid_t pid, Deadline deadline) {
  return wait_until([&] { return state_of(pid) == 'S'; }, deadline);
}

QuizRun run_quiz_on_file(QuizSetup setup, const std::string& path) {
  setup.input_kind = InputKind::existing_file;
  setup.input_path = path;
  QuizRun run = run_quiz(setup);
  unlink(path.c_str());
  return run;
}

namespace {

// The streams a run starts on, each a pair: the program's end first, then
// the test's; -1 for none. A pipe's read end is its first; the program reads
// from its input's.
struct Streams {
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  int terminal[2] = {-1, -1};
};

bool on_terminal(const QuizSetup& setup) {
  return setup.input_kind == InputKind::terminal || setup.output_kind == OutputKind::terminal;
}

void make_stream(bool socket, bool program_reads, int (&ends)[2]) {
  int made[2];
  if ((socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, made)
              : pipe2(made, O_CLOEXEC)) != 0) {
    throw std::runtime_error("pipe");
  }
  ends[0] = made[program_reads ? 0 : 1];
  ends[1] = made[program_reads ? 1 : 0];
}

// Makes the pipes, sockets and terminal that the setup asks for.
Streams make_streams(const QuizSetup& setup) {
  Streams streams;
  if (on_terminal(setup)) {
    if (openpty(&streams.terminal[1], &streams.terminal[0], nullptr, nullptr, nullptr) != 0) {
      throw std::runtime_error("openpty");
    }
    fcntl(streams.terminal[1], F_SETFD, FD_CLOEXEC);
    fcntl(streams.terminal[0], F_SETFD, FD_CLOEXEC);
    if (setup.terminal_raw) {
      termios modes = {};
      if (tcgetattr(streams.terminal[0], &modes) != 0) throw std::runtime_error("terminal modes");
      cfmakeraw(&modes);
      if (tcsetattr(streams.terminal[0], TCSANOW, &modes) != 0) {
        throw std::runtime_error("raw terminal");
      }
    }
  }
  if (setup.input_kind == InputKind::pipe || setup.input_kind == InputKind::socket) {
    make_stream(setup.input_kind == InputKind::socket, true, streams.input);
  }
  const bool output_streamed = setup.output_kind == OutputKind::pipe ||
                               setup.output_kind == OutputKind::socket ||
                               setup.output_kind == OutputKind::pipe_without_reader;
  if (output_streamed) {
    make_stream(setup.output_kind == OutputKind::socket, false, streams.output);
    if (setup.output_kind == OutputKind::pipe_without_reader) {
      close_descriptor(streams.output[1]);
    }
    if (setup.output_non_blocking && fcntl(streams.output[0], F_SETFL, O_NONBLOCK) != 0) {
      throw std::runtime_error("non-blocking output");
    }
    if (setup.output_pipe_size > 0 &&
        fcntl(streams.output[0], F_SETPIPE_SZ, setup.output_pipe_size) != setup.output_pipe_size) {
      throw std::runtime_error("output pipe size");
    }
  }
  if (setup.error_kind == ErrorKind::pipe) make_stream(false, false, streams.errors);
  return streams;
}

// The argv that execvp takes for `words`, which must outlive it.
std::vector<char*> argument_vector(std::vector<std::string>& words) {
  std::vector<char*> arguments;
  arguments.reserve(words.size() + 1);
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  return arguments;
}

// The words that start the run: the setup's wrapper, the program's command
// (through the Windows test launcher where the setup asks for it), then the
// setup's arguments.
// A WebAssembly module's memory is its runtime's to limit and to tell of
// (tools/wasi), as the environment asks: the test's limit of the process's
// memory, and the file that gets the size the memory grew to.
std::vector<std::string> module_memory_settings(const QuizSetup& setup, const StartedQuiz& quiz) {
  if (quiz.memory_file.empty()) return {};
  std::vector<std::string> settings = {"env", "QUIZ_WASI_MEMORY_FILE=" + quiz.memory_file};
  std::uint64_t limit = setup.address_space_limit;
  if (setup.data_limit != 0 && (limit == 0 || setup.data_limit < limit)) limit = setup.data_limit;
  if (limit != 0) settings.push_back("QUIZ_WASI_MEMORY_LIMIT=" + std::to_string(limit));
  return settings;
}

std::vector<std::string> command_words(const QuizSetup& setup, const StartedQuiz& quiz) {
  std::vector<std::string> words = setup.wrapper;
  const std::vector<std::string> settings = module_memory_settings(setup, quiz);
  words.insert(words.end(), settings.begin(), settings.end());
  std::vector<std::string> command = quiz_command();
  if (!setup.windows_launch.empty()) {
    const std::string program = windows_path(command.back());
    command.back() = windows_launcher();
    command.insert(command.end(), setup.windows_launch.begin(), setup.windows_launch.end());
    command.push_back(program);
  }
  words.insert(words.end(), command.begin(), command.end());
  words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
  return words;
}

// In the child, up to exec, where only calls safe after fork are made: what
// could not be set up goes to the test through `descriptor`, and the child
// ends.
struct SetupReport {
  int descriptor;

  [[noreturn]] void failed(const char* what) const {
    const int error = errno;
    const ssize_t ignored = write(descriptor, what, strlen(what));
    const char digits[3] = {static_cast<char>('0' + error / 100 % 10),
                            static_cast<char>('0' + error / 10 % 10),
                            static_cast<char>('0' + error % 10)};
    const ssize_t also_ignored = write(descriptor, digits, sizeof digits);
    static_cast<void>(ignored + also_ignored);
    _exit(127);
  }
  // Makes `opened`, just opened or made, standard stream `stream`.
  void redirect(int opened, int stream, const char* what) const {
    if (opened < 0 || dup2(opened, stream) < 0) failed(what);
  }
};

// In the child: the three standard streams as the setup says.
void redirect_streams(const QuizSetup& setup, const StartedQuiz& quiz, const Streams& streams,
                      const SetupReport& report) {
  switch (setup.input_kind) {
    case InputKind::scratch_file:
    case InputKind::existing_file:
      report.redirect(open(quiz.input_file.c_str(), O_RDONLY | O_CLOEXEC), 0, "input file: errno ");
      break;
    case InputKind::pipe:
    case InputKind::socket:
      report.redirect(streams.input[0], 0, "input stream: errno ");
      if (setup.input_non_blocking && fcntl(0, F_SETFL, O_NONBLOCK) != 0) {
        report.failed("non-blocking input: errno ");
      }
      break;
    case InputKind::closed:
      close(0);
      break;
    case InputKind::directory:
      report.redirect(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0, "input directory: errno ");
      break;
    case InputKind::terminal:
      report.redirect(streams.terminal[0], 0, "input terminal: errno ");
      break;
  }
  switch (setup.output_kind) {
    case OutputKind::pipe:
    case OutputKind::socket:
    case OutputKind::pipe_without_reader:
      report.redirect(streams.output[0], 1, "output stream: errno ");
      break;
    case OutputKind::file:
      report.redirect(
          open(quiz.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), 1,
          "output file: errno ");
      break;
    case OutputKind::full_device:
      report.redirect(open("/dev/full", O_WRONLY | O_CLOEXEC), 1, "full output device: errno ");
      break;
    case OutputKind::closed:
      close(1);
      break;
    case OutputKind::terminal:
      report.redirect(streams.terminal[0], 1, "output terminal: errno ");
      break;
  }
  switch (setup.error_kind) {
    case ErrorKind::pipe:
      report.redirect(streams.errors[0], 2, "error pipe: errno ");
      break;
    case ErrorKind::closed:
      close(2);
      break;
    case ErrorKind::full_device:
      report.redirect(open("/dev/full", O_WRONLY | O_CLOEXEC), 2, "full error device: errno ");
      break;
    case ErrorKind::file:
      report.redirect(open(quiz.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600),
                      2, "error file: errno ");
      break;
    case ErrorKind::output:
      report.redirect(1, 2, "error as output: errno ");
      break;
  }
}

// In the child: the limits the setup sets. A WebAssembly module's memory is
// limited by its runtime instead (module_memory_settings), since Node.js's
// own memory would upset a limit of the process.
void apply_limits(const QuizSetup& setup, const StartedQuiz& quiz, const SetupReport& report) {
  if (quiz.memory_file.empty()) {
    if (setup.address_space_limit != 0) {
      const rlimit limit = {setup.address_space_limit, setup.address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) report.failed("address-space limit: errno ");
    }
    if (setup.data_limit != 0) {
      const rlimit limit = {setup.data_limit, setup.data_limit};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) report.failed("data limit: errno ");
    }
  }
  if (setup.file_size_limit >= 0) {
    const auto bytes = static_cast<rlim_t>(setup.file_size_limit);
    const rlimit limit = {bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) report.failed("file size limit: errno ");
  }
}

}  // namespace

StartedQuiz start_quiz(const QuizSetup& setup) {
  StartedQuiz quiz;
  quiz.setup = setup;
  if (program_is_wasm()) quiz.memory_file = temporary_path("memory");
  std::vector<std::string> words = command_words(setup, quiz);
  std::vector<char*> arguments = argument_vector(words);
  if (setup.input_kind == InputKind::scratch_file) {
    quiz.input_file = temporary_path("input");
    write_file(quiz.input_file, setup.input);
  }
  if (setup.input_kind == InputKind::existing_file) quiz.input_file = setup.input_path;
  if (setup.output_kind == OutputKind::file) quiz.output_file = temporary_path("output");
  if (setup.error_kind == ErrorKind::file) quiz.error_file = temporary_path("errors");

  // The test process itself must survive writes to a quiz that has ended.
  signal(SIGPIPE, SIG_IGN);
  Streams streams = make_streams(setup);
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
    const SetupReport report = {setup_report[1]};
    // At a terminal the child leads a session of its own, as a shell's job
    // would its group.
    if (on_terminal(setup)) {
      if (setsid() < 0 || ioctl(streams.terminal[0], TIOCSCTTY, 0) != 0) {
        report.failed("terminal: errno ");
      }
    } else {
      start_own_group();
    }
    // Every signal at its default, whatever the test process was given to
    // ignore (a shell's background job ignores INT and QUIT), as a shell
    // starts a command at its prompt.
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number != SIGKILL && signal_number != SIGSTOP) {
        sigaction(signal_number, &default_action, nullptr);
      }
    }
    sigset_t mask;
    sigemptyset(&mask);
    for (const int blocked : setup.blocked_signals) sigaddset(&mask, blocked);
    if (sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) report.failed("signal mask: errno ");
    redirect_streams(setup, quiz, streams, report);
    apply_limits(setup, quiz, report);
    if (ignore_file_size_signal) signal(SIGXFSZ, SIG_IGN);
    execvp(arguments[0], arguments.data());
    report.failed("exec: errno ");
  }
  close(setup_report[1]);
  std::string not_set_up;
  for (char byte; read(setup_report[0], &byte, 1) == 1;) not_set_up += byte;
  close(setup_report[0]);
  EXPECT_EQ(not_set_up, "") << "the quiz's process could not be set up";

  guard_group(child);
  quiz.pid = child;
  for (int* programs_end :
       {&streams.input[0], &streams.output[0], &streams.errors[0], &streams.terminal[0]}) {
    close_descriptor(*programs_end);
  }
  quiz.input = streams.input[1];
  quiz.output = streams.output[1];
  quiz.errors = streams.errors[1];
  if (on_terminal(setup)) {
    // One end of the terminal for each way the test uses it, each closed on its own.
    if (setup.input_kind == InputKind::terminal) quiz.input = dup(streams.terminal[1]);
    if (setup.output_kind == OutputKind::terminal) quiz.output = dup(streams.terminal[1]);
    close_descriptor(streams.terminal[1]);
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

bool play_right_answers(StartedQuiz& quiz, const std::string& ending, const std::string& next) {
  if (!wait_for_shown(quiz, "upercase letter.")) return false;
  send(quiz, "start" + ending);
  std::size_t prompts = 0;
  for (const char* key : key_letters) {
    if (!wait_for_shown(quiz, "Your answer is: ", ++prompts)) return false;
    std::string answer = next;
    answer += key;
    send(quiz, answer + ending);
  }
  if (!wait_for_shown(quiz, "Your final score is 30/30")) return false;
  send(quiz, next + "end" + ending);
  return true;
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
  // A module's runtime writes the figure unless a limit of file sizes stops it.
  if (!quiz.memory_file.empty()) {
    run.peak_bytes = std::strtoull(read_file(quiz.memory_file).c_str(), nullptr, 10);
    unlink(quiz.memory_file.c_str());
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.output = quiz.shown;
  if (!quiz.output_file.empty()) run.output = read_file(quiz.output_file);
  if (!quiz.error_file.empty()) run.errors = read_file(quiz.error_file);
  for (const std::string* scratch : {&quiz.output_file, &quiz.error_file}) {
    if (!scratch->empty()) unlink(scratch->c_str());
  }
  if (setup.input_kind == InputKind::scratch_file) unlink(quiz.input_file.c_str());
  EXPECT_TRUE(finished) << "the quiz did not end within " << wait_limit.count() << " s; killed";
  // Wine's own report of a start that failed before the program ran ("wine:
  // failed to map the shared user data"), told apart from the program's.
  if (started_through("wine") && run.errors.rfind("wine: ", 0) == 0) {
    std::fprintf(stderr, "wine did not start the program, which never ran: %s\n",
                 run.errors.c_str());
  }
  return run;
}

QuizRun run_quiz(const QuizSetup& setup) {
  StartedQuiz quiz = start_quiz(setup);
  // A pipe without pieces is closed at once, as an empty input.
  if (setup.input_pieces.empty() && setup.input_after_output == 0) close_input(quiz);
  return finish_quiz(quiz);
}
