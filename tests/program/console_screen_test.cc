// The real program at a real terminal: tmux is the terminal emulator, keys
// are typed with send-keys, and what the screen shows is read with
// capture-pane. Under wine the program gets wine's Windows console, which
// draws with control sequences of its own, so the rendered screen is what is
// compared.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expected/failure_report.h"
#include "expected/transcript.h"
#include "harness/guardian.h"
#include "harness/program.h"
#include "harness/run.h"
#include "harness/scratch.h"

namespace {

constexpr const char* prompt = "Your answer is:";

std::string command_line(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + shell_quoted(word);
  return line;
}

// One terminal with the quiz running in it, on a tmux server of its own.
class Terminal {
 public:
  // A `console_code_page` other than 0 runs the Windows program at a console
  // in that code page, and then reads its answers from `windows_input` when
  // that names a file (redirected by cmd, so that the console stays the
  // process's); `wine_debug` is the WINEDEBUG it runs with, whose log goes
  // where its standard error goes; with `output_to_file` its standard output
  // goes to a file (output()) instead of the terminal; a `data_limit` other
  // than 0 limits the data it may commit to that many bytes.
  explicit Terminal(unsigned console_code_page = 0, const std::string& wine_debug = "",
                    bool output_to_file = false, const std::string& windows_input = "",
                    std::uint64_t data_limit = 0)
      : server_("quiz-" + std::to_string(getpid()) + "-" + std::to_string(++started_)),
        errors_(temporary_path(("screen-errors-" + std::to_string(started_)).c_str())),
        status_(temporary_path(("screen-status-" + std::to_string(started_)).c_str())),
        output_(output_to_file
                    ? temporary_path(("screen-output-" + std::to_string(started_)).c_str())
                    : "") {
    std::vector<std::string> quiz = quiz_command();
    if (console_code_page != 0) {
      // Each word apart, so that wine quotes a path with spaces ("Program
      // Files") as cmd reads it.
      quiz = {quiz.front(),
              "cmd",
              "/c",
              "chcp",
              std::to_string(console_code_page),
              ">nul",
              "&",
              windows_path(quiz.back())};
      if (!windows_input.empty()) quiz.insert(quiz.end(), {"<", windows_path(windows_input)});
    }
    // Only standard error is kept apart; the shell records the exit status,
    // which tmux does not always keep.
    if (!wine_debug.empty()) quiz.insert(quiz.begin(), {"env", "WINEDEBUG=" + wine_debug});
    if (data_limit != 0)
      quiz.insert(quiz.begin(), {"prlimit", "--data=" + std::to_string(data_limit)});
    const std::string program = command_line(quiz) +
                                (output_.empty() ? "" : " >" + shell_quoted(output_)) + " 2>" +
                                shell_quoted(errors_) + "; echo $? >" + shell_quoted(status_);
    guard_tmux_server(server_);
    tmux(
        "start-server \\; set-option -g history-limit 100000 \\; set-option -g remain-on-exit on "
        "\\; new-session -d -x 120 -y 40 " +
        shell_quoted("env LANG=C.UTF-8 sh -c " + shell_quoted(program)));
    // The pane's shell leads a session of its own: the program, and wine's
    // processes for it, are in its group.
    pane_ = std::atoi(tmux("display-message -p '#{pane_pid}'").c_str());
    if (pane_ > 0) guard_group(pane_);
  }

  ~Terminal() {
    if (pane_ > 0) {
      kill(-pane_, SIGKILL);
      release_group(pane_);
    }
    tmux("kill-server");
    release_tmux_server(server_);
    unlink(errors_.c_str());
    unlink(status_.c_str());
    if (!output_.empty()) unlink(output_.c_str());
  }

  // Types `keys` (tmux key names, or literal text with `literal`).
  void type(const std::string& keys, bool literal = false) {
    tmux(std::string("send-keys ") + (literal ? "-l " : "") + keys);
  }

  void type_line(const std::string& text) {
    if (!text.empty()) type(shell_quoted(text), true);
    type("Enter");
  }

  // Every line the terminal has shown, history included, without trailing
  // spaces or blank lines and without tmux's note on a program that ended.
  std::vector<std::string> lines() {
    std::istringstream text(tmux("capture-pane -p -J -S - -E -"));
    std::vector<std::string> shown;
    for (std::string line; std::getline(text, line);) {
      line.erase(line.find_last_not_of(' ') + 1);
      if (line.rfind("Pane is dead", 0) != 0) shown.push_back(line);
    }
    while (!shown.empty() && shown.back().empty()) shown.pop_back();
    return shown;
  }

  // Waits until the screen shows `prompts` prompts in all with the last of
  // them on the last line, where the program then waits; false on time-out.
  bool wait_for_prompt(std::size_t prompts) {
    return wait_until([&](const std::vector<std::string>& shown) {
      return count_starting(shown, prompt) == prompts && !shown.empty() && shown.back() == prompt;
    });
  }

  // Waits until the last line shown is `text`.
  bool wait_for_last_line(const std::string& text) {
    return wait_until([&](const std::vector<std::string>& shown) {
      return !shown.empty() && shown.back() == text;
    });
  }

  // Waits until wine's console has put the terminal into raw mode, which it
  // does only after the program has begun to write: a key typed before would
  // be turned from CR into LF by the terminal itself and lost as an Enter. A
  // Linux program leaves the terminal as it is.
  bool wait_for_console() {
    if (!started_through("wine")) return true;
    std::string terminal = tmux("display-message -p '#{pane_tty}'");
    terminal.erase(terminal.find_last_not_of('\n') + 1);
    return wait_until([&](const std::vector<std::string>&) {
      return output_of("stty -a -F " + shell_quoted(terminal)).find("-icanon") != std::string::npos;
    });
  }

  // Waits for the program to end; its exit status, -2 when it was killed
  // together with the shell that records the status, or -1 on time-out.
  int wait_for_exit() {
    const bool ended = wait_until([&](const std::vector<std::string>&) {
      return tmux("display-message -p '#{pane_dead}'") == "1\n";
    });
    if (!ended) return -1;
    std::ifstream file(status_);
    int status = -2;
    file >> status;
    return status;
  }

  std::string errors() const {
    std::ifstream file(errors_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::string output() const {
    std::ifstream file(output_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  static std::size_t count_of(const std::vector<std::string>& shown, const std::string& line) {
    std::size_t count = 0;
    for (const std::string& each : shown) count += each == line;
    return count;
  }

  // Prompts count with the answers echoed after them.
  static std::size_t count_starting(const std::vector<std::string>& shown,
                                    const std::string& head) {
    std::size_t count = 0;
    for (const std::string& each : shown) count += each.rfind(head, 0) == 0;
    return count;
  }

 private:
  // Each look at the screen starts a tmux client, hence the longer interval.
  template <typename Condition>
  bool wait_until(Condition holds) {
    return ::wait_until([&] { return holds(lines()); }, Deadline{}, std::chrono::milliseconds(20));
  }

  std::string tmux(const std::string& arguments) {
    return output_of("tmux -u -f /dev/null -L " + server_ + " " + arguments + " 2>/dev/null");
  }

  static inline int started_ = 0;
  std::string server_;
  pid_t pane_ = 0;
  std::string errors_;
  std::string status_;
  std::string output_;
};

std::string screen_of(Terminal& terminal) {
  std::string text;
  for (const std::string& line : terminal.lines()) text += line + "\n";
  return text;
}

// The question line of each question, as the golden transcript holds it.
std::vector<std::string> question_lines() {
  const std::string golden = golden_transcript();
  std::vector<std::string> found;
  for (std::size_t at = 0; (at = golden.find("\r\n\r\nA. ", at)) != std::string::npos; at += 4) {
    const std::size_t start = golden.rfind("\r\n", at - 1) + 2;
    found.push_back(golden.substr(start, at - start));
  }
  return found;
}

// Answers every try as it comes; each is typed only once its prompt stands
// on the screen.
void answer(Terminal& terminal, const std::vector<std::string>& answers) {
  ASSERT_TRUE(terminal.wait_for_last_line("Please answer every question with an upercase letter."))
      << screen_of(terminal);
  ASSERT_TRUE(terminal.wait_for_console()) << "the console never took the terminal";
  terminal.type_line("");
  for (std::size_t try_number = 0; try_number < answers.size(); ++try_number) {
    ASSERT_TRUE(terminal.wait_for_prompt(try_number + 1))
        << "prompt " << try_number + 1 << " not waiting on the screen:\n"
        << screen_of(terminal);
    terminal.type_line(answers[try_number]);
  }
}

TEST(Screen, AllRightRunTypedAnswerByAnswer) {
  QUIZ_NEED_TOOL("tmux", "tmux");
  Terminal terminal;
  std::vector<std::string> answers(key_letters.begin(), key_letters.end());
  answer(terminal, answers);
  ASSERT_TRUE(terminal.wait_for_last_line("Your final score is 30/30")) << screen_of(terminal);
  // The last line typed ends the run.
  terminal.type_line("bye");
  EXPECT_EQ(terminal.wait_for_exit(), 0) << screen_of(terminal);
  EXPECT_EQ(terminal.errors(), "");
  const std::vector<std::string> shown = terminal.lines();
  EXPECT_EQ(shown.front(), "KOJ by Quenric Vilto V.1x 1/3/18");
  // The console echoes each answer after its prompt.
  for (const char* key : key_letters) {
    EXPECT_GE(Terminal::count_of(shown, std::string("Your answer is: ") + key), 1u) << key;
  }
}

struct MixedRun {
  const char* name;
  bool utf8_console;
  std::vector<std::string> answers;
  std::vector<std::size_t> shown;  // how often each question is shown
  const char* score_line;
};

class ScreenMixed : public testing::TestWithParam<MixedRun> {};

TEST_P(ScreenMixed, ShowsEachQuestionAsOftenAsItsTriesAndTheScore) {
  const MixedRun& run = GetParam();
  QUIZ_NEED_TOOL("tmux", "tmux");
  if (run.utf8_console && !started_through("wine"))
    GTEST_SKIP() << "code pages are Windows consoles' own";
  Terminal terminal(run.utf8_console ? 65001 : 0);
  answer(terminal, run.answers);
  ASSERT_TRUE(terminal.wait_for_last_line(run.score_line)) << screen_of(terminal);
  terminal.type_line("");
  EXPECT_EQ(terminal.wait_for_exit(), 0) << screen_of(terminal);
  EXPECT_EQ(terminal.errors(), "");
  const std::vector<std::string> shown = terminal.lines();
  const std::vector<std::string> questions = question_lines();
  ASSERT_EQ(questions.size(), run.shown.size());
  for (std::size_t number = 0; number < questions.size(); ++number) {
    EXPECT_EQ(Terminal::count_of(shown, questions[number]), run.shown[number]) << questions[number];
  }
  EXPECT_EQ(Terminal::count_of(shown, "Your answer is: \xc3\xa9"), 1u) << "the echo of é";
}

// Question 1 never right (a look-alike or wrong letter, lowercase, a space,
// an empty line), 2 at once, 3 after é, 4 on the third try, then all right:
// 0 + 3 + 2 + 1 + 6 * 3 = 24.
std::vector<std::string> mixed_answers(const std::string& first) {
  return {first, "c", "C ", "", "B", "\xc3\xa9", "A", "x", "AA", "A", "D", "B", "C", "A", "B", "D"};
}

INSTANTIATE_TEST_SUITE_P(Consoles, ScreenMixed,
                         testing::Values(MixedRun{"DefaultCodePage",
                                                  false,
                                                  mixed_answers("B"),
                                                  {4, 1, 2, 3, 1, 1, 1, 1, 1, 1},
                                                  "Your final score is 24/30"},
                                         // A fullwidth C has no counterpart in the ANSI code page:
                                         // it must not become the letter C.
                                         MixedRun{"Utf8CodePage",
                                                  true,
                                                  mixed_answers("\xef\xbc\xa3"),
                                                  {4, 1, 2, 3, 1, 1, 1, 1, 1, 1},
                                                  "Your final score is 24/30"}),
                         [](const testing::TestParamInfo<MixedRun>& info) {
                           return info.param.name;
                         });

TEST(Screen, ConsoleReadsAskForFourKibibytes) {
  QUIZ_NEED_TOOL("tmux", "tmux");
  if (!started_through("wine")) GTEST_SKIP() << "the size is the Windows console's";
  // Wine's relay log shows the calls the program makes into KERNEL32, with
  // their arguments: ReadFile's third is the number of bytes asked for. Only
  // ReadFile is logged, which keeps the log small enough to watch.
  const std::string relay_only_read_file =
      quiz_command().front() +
      " reg add 'HKCU\\Software\\Wine\\Debug' /v RelayInclude /t REG_SZ /d KERNEL32.ReadFile"
      " /f >/dev/null 2>&1";
  ASSERT_EQ(system(relay_only_read_file.c_str()), 0);
  // The prefix is shared with the other tests: the setting goes again at the
  // end of this one, failed or not.
  struct RelaySetting {
    ~RelaySetting() {
      const std::string remove = quiz_command().front() +
                                 " reg delete 'HKCU\\Software\\Wine\\Debug' /v RelayInclude /f"
                                 " >/dev/null 2>&1";
      EXPECT_EQ(system(remove.c_str()), 0);
    }
  } relay_setting;
  // With the transcript on the screen, and in a file while the answers
  // come from the console, typed ahead: the console is known by the input
  // handle, whatever the output is.
  for (const bool output_to_file : {false, true}) {
    SCOPED_TRACE(output_to_file ? "output to a file" : "output on the screen");
    Terminal terminal(0, "+relay", output_to_file);
    std::vector<std::string> answers(key_letters.begin(), key_letters.end());
    if (output_to_file) {
      ASSERT_TRUE(terminal.wait_for_console()) << "the console never took the terminal";
      terminal.type_line("");
      for (const std::string& letter : answers) terminal.type_line(letter);
    } else {
      answer(terminal, answers);
      ASSERT_TRUE(terminal.wait_for_last_line("Your final score is 30/30")) << screen_of(terminal);
    }
    terminal.type_line("");
    EXPECT_EQ(terminal.wait_for_exit(), 0) << screen_of(terminal);
    if (output_to_file) {
      EXPECT_EQ(terminal.output(), golden_transcript());
    }
    std::istringstream log(terminal.errors());
    std::size_t reads = 0;
    const std::string call = "Call KERNEL32.ReadFile(";
    for (std::string line; std::getline(log, line);) {
      const std::size_t at = line.find(call);
      // Only the program's own calls, which return into its image.
      if (at == std::string::npos || line.find(" ret=14") == std::string::npos) continue;
      ++reads;
      std::istringstream arguments(line.substr(at + call.size()));
      std::string argument;
      for (int number = 1; number <= 3; ++number) std::getline(arguments, argument, ',');
      EXPECT_EQ(argument, "00001000") << line;
    }
    // The first pause, ten answers and the last pause.
    EXPECT_EQ(reads, 12u);
  }
}

// At a console in a double-byte code page (932, Japanese), an answer that is
// a lead byte alone cannot be converted: it is a wrong answer like any other,
// and the run goes on. The answers come from a file, read while the process
// has that console, since a console turns whatever is typed into whole
// characters.
TEST(Screen, ALoneLeadByteAtADoubleByteConsoleIsAWrongAnswer) {
  QUIZ_NEED_TOOL("tmux", "tmux");
  if (!started_through("wine")) GTEST_SKIP() << "code pages are Windows consoles' own";
  const std::string answers = temporary_path("lone-lead-byte-answers");
  std::string input = "\r\n\x82\r\n";
  for (const char* letter : key_letters) input += std::string(letter) + "\r\n";
  write_file(answers, input + "\r\n");
  {
    Terminal terminal(932, "", true, answers);
    EXPECT_EQ(terminal.wait_for_exit(), 0) << screen_of(terminal);
    EXPECT_EQ(terminal.errors(), "");
    EXPECT_EQ(terminal.output(), expected_transcript({2, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 29));
  }
  unlink(answers.c_str());
}

// There a conversion that runs out of memory ends the run with 203, its
// report and nothing after the prompt: a double-byte answer of 96 MiB, under a
// data limit that holds it but not what converting it whole takes beside it.
TEST(Screen, AConversionOutOfMemoryAtAConsoleEndsWithCode203) {
  QUIZ_NEED_TOOL("tmux", "tmux");
  QUIZ_NEED_TOOL("prlimit", "util-linux");
  if (!started_through("wine")) GTEST_SKIP() << "code pages are Windows consoles' own";
  constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
  const std::string answers = temporary_path("double-byte-answer");
  std::string input = "\r\n";
  input.reserve(97 * mebibyte);
  while (input.size() < 96 * mebibyte) input += "\x82\xa0";
  write_file(answers, input + "\r\n");
  input = std::string();
  {
    Terminal terminal(932, "", true, answers, 256 * mebibyte);
    EXPECT_EQ(terminal.wait_for_exit(), 203) << screen_of(terminal);
    EXPECT_TRUE(is_failure_report(terminal.errors(), 203)) << terminal.errors();
    EXPECT_EQ(terminal.output(), through_prompt(golden_transcript(), 1));
  }
  unlink(answers.c_str());
}

TEST(Screen, CtrlCAtAPromptEndsTheProgramQuietly) {
  QUIZ_NEED_TOOL("tmux", "tmux");
  Terminal terminal;
  answer(terminal, {"C"});
  ASSERT_TRUE(terminal.wait_for_prompt(2)) << screen_of(terminal);
  terminal.type("C-c");
  EXPECT_NE(terminal.wait_for_exit(), -1) << "still running:\n" << screen_of(terminal);
  // Wine's own threads, ended with the program, may say so on its standard
  // error; the program itself writes nothing there.
  std::istringstream errors(terminal.errors());
  std::string programs_errors;
  for (std::string line; std::getline(errors, line);) {
    if (!started_through("wine") || line.rfind("wine client error:", 0) != 0) {
      programs_errors += line + "\n";
    }
  }
  EXPECT_EQ(programs_errors, "");
  // Nothing was written after the prompt; a Linux terminal echoes the key.
  const std::vector<std::string> shown = terminal.lines();
  EXPECT_TRUE(shown.back() == prompt || shown.back() == std::string(prompt) + " ^C")
      << screen_of(terminal);
  EXPECT_EQ(Terminal::count_starting(shown, prompt), 2u);
}

}  // namespace
