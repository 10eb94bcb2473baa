#include "report_location.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "quiz_process.h"

namespace {

// `text` as one word of a shell command.
std::string quoted(const std::string& text) {
  std::string word = "'";
  for (const char byte : text) word += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
  return word + "'";
}

// The 16 hexadecimal digits of the report's location, or "" when it has none.
std::string location_of(const std::string& report) {
  const std::size_t dollar = report.find('$');
  return dollar == std::string::npos ? "" : report.substr(dollar + 1, 16);
}

}  // namespace

bool location_ends_a_call_in_main(const std::string& report, std::string& why) {
  const std::string location = location_of(report);
  if (location.size() != 16) {
    why = "no location in: " + report;
    return false;
  }
  const std::uint64_t address = std::stoull(location, nullptr, 16);
  // The toolchain's objdump stands beside its addr2line.
  std::string objdump = QUIZ_ADDR2LINE;
  objdump.replace(objdump.rfind("addr2line"), 9, "objdump");
  const std::string command = quoted(objdump) + " -d --no-show-raw-insn --disassemble=main " +
                              quoted(quiz_command().back());
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    why = "objdump did not start";
    return false;
  }
  // "  40182d:\tcall   401900 <...>": each instruction's address and
  // mnemonic, in order.
  std::vector<std::pair<std::uint64_t, std::string>> instructions;
  char text[4096];
  while (fgets(text, sizeof text, pipe) != nullptr) {
    char* end = nullptr;
    const std::uint64_t at = std::strtoull(text, &end, 16);
    if (end == text || *end != ':' || end[1] != '\t') continue;
    instructions.emplace_back(at, std::string(end + 2, std::strcspn(end + 2, " \t\n")));
  }
  pclose(pipe);
  for (std::size_t index = 0; index + 1 < instructions.size(); ++index) {
    const auto& [start, mnemonic] = instructions[index];
    const std::uint64_t next = instructions[index + 1].first;
    if (address < start || address >= next) continue;
    if (mnemonic.rfind("call", 0) != 0 && mnemonic != "bl") {
      why = location;
      why += " lies in a " + mnemonic + " in main";
      return false;
    }
    if (address + 1 != next) {
      why = location + " lies inside a call in main, not at its last byte";
      return false;
    }
    return true;
  }
  why = location + " is not within main's code (" + std::to_string(instructions.size()) +
        " instructions read)";
  return false;
}

int reported_driver_line(const std::string& report, std::string& why) {
  const std::string location = location_of(report);
  if (location.empty()) {
    why = "no location in: " + report;
    return 0;
  }
  const std::string command =
      quoted(QUIZ_ADDR2LINE) + " -e " + quoted(quiz_command().back()) + " 0x" + location;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    why = "addr2line did not start";
    return 0;
  }
  char place[4096] = {};
  const bool answered = fgets(place, sizeof place, pipe) != nullptr;
  pclose(pipe);
  if (!answered) {
    why = "addr2line failed";
    return 0;
  }
  // "path/driver.cc:37 (discriminator 2)"
  const std::string answer(place, std::strcspn(place, " \n"));
  const std::size_t colon = answer.rfind(':');
  // Builds name their sources relative to the source tree.
  const std::string driver = "/src/quiz/driver.cc";
  const std::string path = answer.substr(0, colon == std::string::npos ? 0 : colon);
  if (path.size() < driver.size() ||
      path.compare(path.size() - driver.size(), driver.size(), driver) != 0) {
    why = "outside the driver: " + answer;
    return 0;
  }
  return std::atoi(answer.c_str() + colon + 1);
}

std::string driver_source_line(int number) {
  std::ifstream source(QUIZ_DRIVER_SOURCE);
  std::string line;
  for (int at = 0; at < number && std::getline(source, line); ++at) {
  }
  return line;
}

std::vector<int> driver_lines_holding(const std::string& text) {
  std::ifstream source(QUIZ_DRIVER_SOURCE);
  std::vector<int> numbers;
  int number = 0;
  for (std::string line; std::getline(source, line);) {
    ++number;
    if (line.find(text) != std::string::npos) numbers.push_back(number);
  }
  return numbers;
}
