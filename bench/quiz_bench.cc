// Runs the real quiz on large and ordinary inputs and prints what it costs:
// wall time and peak resident memory of long answer lines next to glibc's
// getline, C++'s std::getline and the floor of reading them, wherever in the
// input they start, from a file and from a pipe; a complete run next to its C
// floor; the read and write system calls of a complete run; given the
// Debian package's program, its complete run against a floor linked alike;
// given cross-built programs and qemu-user, their complete runs against their
// floors there;
// and, given wine and the Windows build, long lines in the Windows program
// against their floor there, and converted between code pages in a console
// against the same lines unconverted.
//
//   quiz_bench QUIZ C_GETLINE CXX_GETLINE RUN_FLOOR READ_FLOOR SCRATCH_DIRECTORY
//              [--windows WINE QUIZ_EXE WINDOWS_READ_FLOOR] [--packaged QUIZ RUN_FLOOR]
//              [--cross QEMU QUIZ RUN_FLOOR]...
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1024} * 1024;
constexpr int repeats = 9;
constexpr int complete_run_repeats = 201;

struct Cost {
  double seconds;            // median wall time
  std::uint64_t peak_bytes;  // largest peak resident set of the runs
  double cpu_seconds;        // median time on the processor, the system's included
};

// Copies the file `input` into the pipe `into` as fast as the reader takes
// it, in writes of `piece` bytes at most.
void feed_pipe(const std::string& input, int into, std::size_t piece) {
  const int from = open(input.c_str(), O_RDONLY);
  static char block[1 << 16];
  for (ssize_t count; (count = read(from, block, std::min(piece, sizeof block))) > 0;) {
    for (ssize_t written = 0; written < count;) {
      const ssize_t part = write(into, block + written, static_cast<std::size_t>(count - written));
      if (part <= 0) _exit(0);
      written += part;
    }
  }
  _exit(0);
}

// Pipes are fed in 64 KiB writes unless asked otherwise.
constexpr std::size_t pipe_piece = 1 << 16;

// One run with standard input from `input`, the file itself or a pipe fed
// from it in writes of `piece` bytes, and output thrown away; the time is
// until the program has ended.
Cost run_once(const std::vector<std::string>& command, const std::string& input,
              bool through_pipe = false, std::size_t piece = pipe_piece) {
  std::vector<char*> arguments;
  arguments.reserve(command.size() + 1);
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);
  int ends[2] = {-1, -1};
  if (through_pipe && pipe(ends) != 0) std::exit(1);
  const auto start = std::chrono::steady_clock::now();
  pid_t feeder = -1;
  if (through_pipe) {
    feeder = fork();
    if (feeder == 0) {
      close(ends[0]);
      feed_pipe(input, ends[1], piece);
    }
    close(ends[1]);
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(through_pipe ? ends[0] : open(input.c_str(), O_RDONLY), 0);
    dup2(open("/dev/null", O_WRONLY), 1);
    dup2(open("/dev/null", O_WRONLY), 2);
    execv(arguments[0], arguments.data());
    _exit(127);
  }
  if (through_pipe) close(ends[0]);
  int status = 0;
  rusage usage = {};
  wait4(child, &status, 0, &usage);
  if (through_pipe) waitpid(feeder, nullptr, 0);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed on %s\n", command[0].c_str(), input.c_str());
    std::exit(1);
  }
  const auto seconds_of = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return {elapsed.count(), static_cast<std::uint64_t>(usage.ru_maxrss) * 1024,
          seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime)};
}

// The median time and largest peak of each command over `repeats` rounds,
// each round running every command once, one after the other, so that the
// machine's moods fall on all of them alike.
std::vector<Cost> measure(const std::vector<std::vector<std::string>>& commands,
                          const std::string& input, int rounds = repeats, bool through_pipe = false,
                          std::size_t piece = pipe_piece) {
  std::vector<std::vector<double>> times(commands.size());
  std::vector<std::vector<double>> cpu_times(commands.size());
  std::vector<Cost> costs(commands.size(), Cost{0, 0, 0});
  for (int run = 0; run < rounds; ++run) {
    for (std::size_t index = 0; index < commands.size(); ++index) {
      const Cost cost = run_once(commands[index], input, through_pipe, piece);
      times[index].push_back(cost.seconds);
      cpu_times[index].push_back(cost.cpu_seconds);
      costs[index].peak_bytes = std::max(costs[index].peak_bytes, cost.peak_bytes);
    }
  }
  const auto median = [](std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  for (std::size_t index = 0; index < commands.size(); ++index) {
    costs[index].seconds = median(times[index]);
    costs[index].cpu_seconds = median(cpu_times[index]);
  }
  return costs;
}

// A file of a first line, then one line of `size` bytes that starts at byte
// `start` of the file.
std::string long_line_file(const std::string& directory, std::uint64_t size,
                           std::uint64_t start = 1) {
  std::string path = directory + "/line-" + std::to_string(size) + "-" + std::to_string(start);
  std::ofstream file(path, std::ios::binary);
  file << std::string(start - 1, 'y') << '\n';
  const std::string block(mebibyte, 'x');
  for (std::uint64_t written = 0; written < size;) {
    const std::uint64_t part = std::min<std::uint64_t>(block.size(), size - written);
    file.write(block.data(), static_cast<std::streamsize>(part));
    written += part;
  }
  file << '\n';
  return path;
}

// A file of `size` bytes with no line break, as a hole that costs no disk.
std::string unbroken_file(const std::string& directory, std::uint64_t size) {
  std::string path = directory + "/unbroken";
  const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (descriptor < 0 || ftruncate(descriptor, static_cast<off_t>(size)) != 0) std::exit(1);
  close(descriptor);
  return path;
}

// `path`, absolute here, as a Windows program under wine names it.
std::string windows_path(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& letter : windows) letter = letter == '/' ? '\\' : letter;
  return windows;
}

double mib(std::uint64_t bytes) {
  return static_cast<double>(bytes) / static_cast<double>(mebibyte);
}

struct SystemCalls {
  int reads;   // of standard input
  int writes;  // to standard output
};

// Runs `shell_command`, which starts the quiz as "$quiz" under strace, and
// counts the quiz's reads of standard input and writes to standard output.
bool count_system_calls(const std::string& quiz, const std::string& shell_command,
                        const std::string& trace, SystemCalls& counted) {
  const std::string command = "quiz='strace -o " + trace + " -e trace=read,write -e signal=none " +
                              quiz + "'; " + shell_command + " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  std::ifstream log(trace);
  counted = {0, 0};
  for (std::string line; std::getline(log, line);) {
    counted.reads += line.rfind("read(0,", 0) == 0;
    counted.writes += line.rfind("write(1,", 0) == 0;
  }
  return true;
}

// A complete run answered right, from a file and from a pipe that delivers
// one line at a time. Delivery needs a write at each of the 84 line ends,
// and one more for a prompt at each read that waits while it is pending.
void report_system_calls(const std::string& quiz, const std::string& directory) {
  const std::string answers = "\\nC\\nB\\nA\\nA\\nD\\nB\\nC\\nA\\nB\\nD\\n\\n";
  const std::string input = directory + "/all-right";
  const std::string trace = directory + "/trace";
  SystemCalls from_file = {};
  SystemCalls from_pipe = {};
  const bool counted =
      count_system_calls(quiz, "printf '" + answers + "' > " + input + "; $quiz < " + input, trace,
                         from_file) &&
      count_system_calls(quiz,
                         "for line in '' C B A A D B C A B D ''; do echo \"$line\"; "
                         "sleep 0.05; done | $quiz",
                         trace, from_pipe);
  if (!counted) {
    std::printf("complete run: strace did not run\n");
    return;
  }
  std::printf("complete run answered right (84 lines):\n");
  std::printf(
      "  from a file: %d write(1), %d read(0); required: 84 writes (line ends; "
      "no read waits at a prompt), 1 read\n",
      from_file.writes, from_file.reads);
  std::printf(
      "  from a pipe, a line at a time: %d write(1), %d read(0); required: 94 writes "
      "(84 line ends + 10 prompts before waiting), 12 reads\n",
      from_pipe.writes, from_pipe.reads);
}

// A complete run answered right from a file, against the C floor that makes
// the same system calls: paired runs, one after the other, medians compared.
// `goal` is what the ratio is held to, 0 for none (a figure under an
// emulator measures the emulator); `peak_goal` says what the peak is held
// to: the static program's own goal, or why another peak has none.
void report_complete_run(const std::vector<std::string>& quiz,
                         const std::vector<std::string>& floor, const std::string& directory,
                         double goal = 1.1, const char* peak_goal = "goal < 1") {
  const std::string input = directory + "/all-right-run";
  std::ofstream(input, std::ios::binary) << "\nC\nB\nA\nA\nD\nB\nC\nA\nB\nD\n\n";
  std::vector<double> quiz_times;
  std::vector<double> floor_times;
  std::uint64_t peak = 0;
  for (int run = 0; run < complete_run_repeats; ++run) {
    const Cost ours = run_once(quiz, input);
    quiz_times.push_back(ours.seconds);
    peak = std::max(peak, ours.peak_bytes);
    floor_times.push_back(run_once(floor, input).seconds);
  }
  std::sort(quiz_times.begin(), quiz_times.end());
  std::sort(floor_times.begin(), floor_times.end());
  const double ours = quiz_times[quiz_times.size() / 2];
  const double least = floor_times[floor_times.size() / 2];
  char goal_text[32] = "for information, no goal";
  if (goal > 0) std::snprintf(goal_text, sizeof goal_text, "goal <= %.1f", goal);
  std::printf(
      "complete run answered right, from a file (median of %d paired runs): quiz %.3f ms, "
      "C floor %.3f ms, ratio %.2f (%s); quiz peak %.2f MiB (%s)\n",
      complete_run_repeats, ours * 1e3, least * 1e3, ours / least, goal_text, mib(peak), peak_goal);
  unlink(input.c_str());
}

std::string size_name(std::uint64_t size) {
  const std::uint64_t rest = size % mebibyte;
  return std::to_string(size / mebibyte) + " MiB" + (rest != 0 ? " + " + std::to_string(rest) : "");
}

// The cost of copying a long line from the page cache depends on the
// processor, so the figures say which one made them.
std::string processor_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown";
}

// Long lines that start at bytes around the boundaries of words, cache lines,
// pages and input blocks: the quiz against the floor of reading them and
// against glibc's getline, from a file, then from a pipe against getline.
void report_line_starts(const std::vector<std::string>& quiz,
                        const std::vector<std::string>& c_getline,
                        const std::vector<std::string>& read_floor, const std::string& directory) {
  constexpr int rounds = 5;
  const std::uint64_t starts[] = {1, 2, 15, 16, 17, 63, 64, 4095, 4096, 4097, 65535, 65536, 65537};
  std::printf(
      "long answer lines by the byte they start at, median of %d rounds of paired runs "
      "(goals: quiz / floor <= 1.1, quiz / getline <= 0.8; from a pipe <= 1.0):\n",
      rounds);
  for (const std::uint64_t size : {128 * mebibyte + 1, 256 * mebibyte}) {
    double worst_floor = 0;
    double best_floor = 1e9;
    double worst_getline = 0;
    double best_getline = 1e9;
    std::printf("  %s\n    start   quiz s  / floor  / getline\n", size_name(size).c_str());
    for (const std::uint64_t start : starts) {
      const std::string input = long_line_file(directory, size, start);
      const std::vector<Cost> costs = measure({quiz, read_floor, c_getline}, input, rounds);
      const double to_floor = costs[0].seconds / costs[1].seconds;
      const double to_getline = costs[0].seconds / costs[2].seconds;
      std::printf("    %5llu  %7.3f  %6.2f  %8.2f\n", static_cast<unsigned long long>(start),
                  costs[0].seconds, to_floor, to_getline);
      worst_floor = std::max(worst_floor, to_floor);
      best_floor = std::min(best_floor, to_floor);
      worst_getline = std::max(worst_getline, to_getline);
      best_getline = std::min(best_getline, to_getline);
      unlink(input.c_str());
    }
    std::printf("    worst / best: quiz / floor %.2f / %.2f, quiz / getline %.2f / %.2f\n",
                worst_floor, best_floor, worst_getline, best_getline);
    const std::string input = long_line_file(directory, size, 1);
    const std::vector<Cost> piped = measure({quiz, c_getline}, input, rounds, true);
    std::printf("    from a pipe, starting at byte 1: quiz %.3f s, getline %.3f s, ratio %.2f\n",
                piped[0].seconds, piped[1].seconds, piped[0].seconds / piped[1].seconds);
    unlink(input.c_str());
  }
}

// A long answer piped in small writes, as a slow writer delivers it, so
// that most reads bring a piece: what the quiz spends on the processor
// against the floor of reading the same bytes into a buffer of their size.
// A long answer piped in small writes, as a slow writer delivers it: the
// same for the program and for the WebAssembly module.
constexpr int small_pieces_rounds = 9;
constexpr std::uint64_t small_pieces_answer = 16'000'000;
constexpr std::size_t small_piece = 1000;

void report_small_pieces(const std::vector<std::string>& quiz,
                         const std::vector<std::string>& read_floor, const std::string& directory) {
  const std::string input = long_line_file(directory, small_pieces_answer);
  // A pipe has no size: the floor is told the file's.
  struct stat file = {};
  if (stat(input.c_str(), &file) != 0) std::exit(1);
  std::vector<std::string> floor = read_floor;
  floor.push_back(std::to_string(file.st_size));
  const std::vector<Cost> costs =
      measure({quiz, floor}, input, small_pieces_rounds, true, small_piece);
  std::printf(
      "a 16 MB answer piped in %zu-byte writes, median of %d rounds of paired runs: quiz %.3f s "
      "of processor time, floor %.3f s, ratio %.2f (goal <= 1.2)\n",
      small_piece, small_pieces_rounds, costs[0].cpu_seconds, costs[1].cpu_seconds,
      costs[0].cpu_seconds / costs[1].cpu_seconds);
  unlink(input.c_str());
}

// The WebAssembly module's two builds under Node.js (tools/wasi), the same
// 16 MB answer piped in small writes: what the Asyncify build, which a
// browser without Promise Integration runs, spends on the processor against
// the Promise Integration build.
void report_module_small_pieces(const std::vector<std::string>& module,
                                const std::vector<std::string>& asyncify,
                                const std::string& directory) {
  const std::string input = long_line_file(directory, small_pieces_answer);
  const std::vector<Cost> costs =
      measure({module, asyncify}, input, small_pieces_rounds, true, small_piece);
  std::printf(
      "the WebAssembly module under Node.js, a 16 MB answer piped in %zu-byte writes, median of "
      "%d rounds of paired runs: Promise Integration build %.3f s of processor time, Asyncify "
      "build %.3f s, ratio %.2f (goal <= 1.2)\n",
      small_piece, small_pieces_rounds, costs[0].cpu_seconds, costs[1].cpu_seconds,
      costs[1].cpu_seconds / costs[0].cpu_seconds);
  unlink(input.c_str());
}

// The Windows program under wine against the floor of reading a long line
// there, and the memory the line takes: the peak of a run with the line less
// that of a run without it.
void report_windows(const std::vector<std::string>& quiz, const std::vector<std::string>& floor,
                    const std::string& directory) {
  constexpr int rounds = 5;
  const std::string empty = directory + "/no-answer";
  std::ofstream(empty, std::ios::binary) << "\n";
  const Cost baseline = measure({quiz}, empty, rounds)[0];
  unlink(empty.c_str());
  std::printf(
      "the Windows program under wine, long answer lines, median of %d rounds of paired runs "
      "(goals: quiz / floor <= 1.2, memory <= 1.1 x the line); a run without the line peaks at "
      "%.1f MiB:\n",
      rounds, mib(baseline.peak_bytes));
  for (const std::uint64_t size : {128 * mebibyte + 1, 256 * mebibyte}) {
    const std::string input = long_line_file(directory, size);
    const std::vector<Cost> costs = measure({quiz, floor}, input, rounds);
    std::printf(
        "  %-14s quiz %.3f s, floor %.3f s, ratio %.2f; memory %.3f x the line\n",
        size_name(size).c_str(), costs[0].seconds, costs[1].seconds,
        costs[0].seconds / costs[1].seconds,
        static_cast<double>(costs[0].peak_bytes - baseline.peak_bytes) / static_cast<double>(size));
    unlink(input.c_str());
  }
}

// A file of the first pause's line, then one answer of `line` bytes, `unit`
// over and over, and empty answers for every other try; nothing for the last
// pause.
std::string answer_file(const std::string& directory, const char* name, const std::string& unit,
                        std::uint64_t line) {
  std::string path = directory + "/" + name;
  std::ofstream file(path, std::ios::binary);
  file << '\n';
  std::string block;
  while (block.size() < mebibyte) block += unit;
  block.resize(mebibyte / unit.size() * unit.size());
  for (std::uint64_t written = 0; written < line;) {
    const std::uint64_t part = std::min<std::uint64_t>(block.size(), line - written);
    file.write(block.data(), static_cast<std::streamsize>(part));
    written += part;
  }
  file << std::string(40, '\n');
  return path;
}

// The process whose command line starts with `program`, as that of a
// Windows program that cmd started under wine does. -1 while there is none.
pid_t process_running(const std::string& program) {
  DIR* processes = opendir("/proc");
  pid_t found = -1;
  while (dirent* entry = readdir(processes)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    const std::string command_line{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
    if (command_line.rfind(program, 0) == 0) found = pid;
  }
  closedir(processes);
  return found;
}

// The peak resident set of process `pid` so far, from the kernel.
std::uint64_t peak_so_far(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// One run of the Windows program in a console of `code_page`, a terminal
// that wine makes one of, on the answer in `input`, fed through a pipe that
// stays open at the last pause: there the program has read and converted
// every line, and its peak is read before the pipe closes. The time is until
// the score line shows.
Cost run_in_console(const std::string& wine, const std::string& quiz_exe, unsigned code_page,
                    const std::string& input) {
  int feed[2];
  if (pipe(feed) != 0) std::exit(1);
  int terminal = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    dup2(feed[0], 0);
    close(feed[0]);
    close(feed[1]);
    const std::string command = "chcp " + std::to_string(code_page) + " >NUL & " + quiz_exe;
    execl(wine.c_str(), wine.c_str(), "cmd", "/c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(feed[0]);
  const pid_t feeder = fork();
  if (feeder == 0) {
    close(terminal);
    const int from = open(input.c_str(), O_RDONLY);
    static char block[1 << 16];
    for (ssize_t count; (count = read(from, block, sizeof block)) > 0;) {
      for (ssize_t written = 0; written < count;) {
        const ssize_t part =
            write(feed[1], block + written, static_cast<std::size_t>(count - written));
        if (part <= 0) _exit(0);
        written += part;
      }
    }
    // The parent's end keeps the pipe open until it has read the peak.
    _exit(0);
  }
  std::string shown;
  char block[4096];
  for (ssize_t count; shown.find("final score") == std::string::npos &&
                      (count = read(terminal, block, sizeof block)) > 0;) {
    shown.append(block, static_cast<std::size_t>(count));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  pid_t quiz = -1;
  while ((quiz = process_running(quiz_exe)) < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::uint64_t peak = peak_so_far(quiz);
  close(feed[1]);
  waitpid(feeder, nullptr, 0);
  for (ssize_t count; (count = read(terminal, block, sizeof block)) > 0;) {
  }
  close(terminal);
  int status = 0;
  waitpid(child, &status, 0);
  return {elapsed.count(), peak, 0};
}

// Long answers converted between code pages in the console against the same
// answers unconverted (the console in the ANSI code page, 1252): time and
// the memory the line takes beyond a run without it.
void report_conversion(const std::string& wine, const std::string& quiz_exe,
                       const std::string& directory) {
  constexpr int rounds = 5;
  struct Conversion {
    const char* name;
    unsigned code_page;
    std::string unit;
    std::uint64_t line;
  };
  const Conversion conversions[] = {
      {"UTF-8 \"\xc3\xa9\" at 65001", 65001, "\xc3\xa9", 64 * mebibyte},
      {"byte 0x82 at 437", 437, "\x82", 64 * mebibyte},
      {"byte 0x82 at 437", 437, "\x82", 256 * mebibyte},
  };
  const std::string empty = answer_file(directory, "no-answer", "x", 0);
  const Cost baseline = run_in_console(wine, quiz_exe, 1252, empty);
  unlink(empty.c_str());
  std::printf(
      "the Windows program under wine in a console, a long answer converted to the ANSI code "
      "page 1252 against the same answer unconverted (the console at 1252), median of %d paired "
      "runs (goals: time <= 2 x, memory <= 1.1 x the line); a run without the answer peaks at "
      "%.1f MiB:\n",
      rounds, mib(baseline.peak_bytes));
  for (const Conversion& conversion : conversions) {
    const std::string input =
        answer_file(directory, "converted-answer", conversion.unit, conversion.line);
    std::vector<double> converted_times;
    std::vector<double> plain_times;
    std::uint64_t converted_peak = 0;
    std::uint64_t plain_peak = 0;
    for (int round = 0; round < rounds; ++round) {
      const Cost converted = run_in_console(wine, quiz_exe, conversion.code_page, input);
      const Cost plain = run_in_console(wine, quiz_exe, 1252, input);
      converted_times.push_back(converted.seconds);
      plain_times.push_back(plain.seconds);
      converted_peak = std::max(converted_peak, converted.peak_bytes);
      plain_peak = std::max(plain_peak, plain.peak_bytes);
    }
    std::sort(converted_times.begin(), converted_times.end());
    std::sort(plain_times.begin(), plain_times.end());
    const double line = static_cast<double>(conversion.line);
    std::printf(
        "  %-22s %s: converted %.3f s, %.3f x the line; unconverted %.3f s, %.3f x; time "
        "ratio %.2f\n",
        conversion.name, size_name(conversion.line).c_str(), converted_times[rounds / 2],
        static_cast<double>(converted_peak - baseline.peak_bytes) / line, plain_times[rounds / 2],
        static_cast<double>(plain_peak - baseline.peak_bytes) / line,
        converted_times[rounds / 2] / plain_times[rounds / 2]);
    unlink(input.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The optional parts: the Windows program under wine, and the Debian
  // package's program against a C floor built and linked the same way.
  std::vector<std::string> windows;
  std::vector<std::string> packaged;
  std::vector<std::vector<std::string>> cross;
  std::vector<std::string> modules;
  for (int index = 7; index < argc; ++index) {
    const std::string option = argv[index];
    const int words = option == "--windows" || option == "--cross" || option == "--modules" ? 3
                      : option == "--packaged"                                              ? 2
                                                                                            : -1;
    if (words < 0 || index + words >= argc) {
      argc = 0;
      break;
    }
    if (option == "--cross") cross.emplace_back();
    std::vector<std::string>& part = option == "--windows"    ? windows
                                     : option == "--packaged" ? packaged
                                     : option == "--modules"  ? modules
                                                              : cross.back();
    part.assign(argv + index + 1, argv + index + 1 + words);
    index += words;
  }
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: quiz_bench QUIZ C_GETLINE CXX_GETLINE RUN_FLOOR READ_FLOOR "
                 "SCRATCH_DIRECTORY [--windows WINE QUIZ_EXE WINDOWS_READ_FLOOR] "
                 "[--packaged QUIZ RUN_FLOOR] [--cross QEMU QUIZ RUN_FLOOR]... "
                 "[--modules WASI_RUNNER MODULE ASYNCIFY_MODULE]\n");
    return 2;
  }
  const std::vector<std::string> quiz = {argv[1]};
  const std::vector<std::string> c_getline = {argv[2]};
  const std::vector<std::string> cxx_getline = {argv[3]};
  const std::vector<std::string> floor = {argv[4]};
  const std::vector<std::string> read_floor = {argv[5]};
  const std::string directory = argv[6];
  std::printf("machine: %s, %u cores\n", processor_model().c_str(),
              std::thread::hardware_concurrency());
  report_complete_run(quiz, floor, directory);
  if (!packaged.empty()) {
    std::printf("the Debian package's program, against a C floor built and linked alike:\n  ");
    report_complete_run({packaged[0]}, {packaged[1]}, directory, 1.1,
                        "the shared C library's pages included, no goal");
  }
  for (const std::vector<std::string>& program : cross) {
    std::printf(
        "%s under %s, against a C floor built and linked alike, under the same qemu "
        "(the emulator's figure, for information):\n  ",
        program[1].c_str(), program[0].c_str());
    report_complete_run({program[0], program[1]}, {program[0], program[2]}, directory, 0,
                        "qemu's own, no goal");
  }
  report_line_starts(quiz, c_getline, read_floor, directory);
  report_small_pieces(quiz, read_floor, directory);
  if (!modules.empty()) {
    report_module_small_pieces({modules[0], modules[1]}, {modules[0], modules[2]}, directory);
  }
  if (!windows.empty()) {
    report_windows({windows[0], windows[1]}, {windows[0], windows[2]}, directory);
    report_conversion(windows[0], windows_path(windows[1]), directory);
  }

  std::printf(
      "long answer lines, median of %d rounds of paired runs; ratios are quiz / glibc getline "
      "(goal <= 0.7), peaks are the largest resident set over the line (goal <= 1.1):\n",
      repeats);
  const std::uint64_t sizes[] = {64 * mebibyte, 128 * mebibyte + 1, 200 * mebibyte + 12345,
                                 256 * mebibyte};
  double seconds_64 = 0;
  double seconds_256 = 0;
  for (const std::uint64_t size : sizes) {
    const std::string input = long_line_file(directory, size);
    const std::vector<Cost> costs = measure({quiz, c_getline, cxx_getline}, input);
    const double line = static_cast<double>(size);
    std::printf(
        "  %-18s quiz %.3f s, peak %.3f x; glibc getline %.3f s, peak %.2f x; ratio %.2f; "
        "std::getline %.3f s, peak %.2f x\n",
        size_name(size).c_str(), costs[0].seconds, static_cast<double>(costs[0].peak_bytes) / line,
        costs[1].seconds, static_cast<double>(costs[1].peak_bytes) / line,
        costs[0].seconds / costs[1].seconds, costs[2].seconds,
        static_cast<double>(costs[2].peak_bytes) / line);
    if (size == 64 * mebibyte) seconds_64 = costs[0].seconds;
    if (size == 256 * mebibyte) seconds_256 = costs[0].seconds;
    unlink(input.c_str());
  }
  std::printf("  256 MiB / 64 MiB time: %.2f (goal 4, within 20%%: 3.2 to 4.8)\n",
              seconds_256 / seconds_64);

  const std::string unbroken = unbroken_file(directory, 1024 * mebibyte);
  const Cost skip = measure({quiz}, unbroken)[0];
  std::printf("1 GiB without a line break at the first pause: %.3f s, %.1f MiB peak (goal < 8)\n",
              skip.seconds, mib(skip.peak_bytes));
  unlink(unbroken.c_str());

  report_system_calls(argv[1], directory);
  return 0;
}
