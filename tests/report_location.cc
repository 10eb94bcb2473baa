#include "report_location.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "quiz_process.h"

namespace {

// The 16 hexadecimal digits of the report's location, or "" when it has none.
std::string location_of(const std::string& report) {
  const std::size_t dollar = report.find('$');
  return dollar == std::string::npos ? "" : report.substr(dollar + 1, 16);
}

// The toolchain's `tool` (objdump, readelf, nm), which stands beside its
// addr2line.
std::string toolchain(const char* tool) {
  std::string path = QUIZ_ADDR2LINE;
  path.replace(path.rfind("addr2line"), 9, tool);
  return path;
}

// The first line that `command` prints, without its line end; "" when none.
std::string first_line_of(const std::string& command) {
  const std::string text = output_of(command);
  return text.substr(0, text.find('\n'));
}

// The file that holds the program's debug information: the program itself,
// or, for a packaged program whose debug symbols are apart, the file that the
// -dbgsym package puts under usr/lib/debug beside the program's usr/bin, by
// its build ID. "" when the program has no debug file apart.
// Looked for once: the program under test does not change.
const std::string& separate_debug_file() {
  static const std::string found = [] {
    const std::string program = quiz_command().back();
    const std::string build_id =
        first_line_of(shell_quoted(toolchain("readelf")) + " -n " + shell_quoted(program) +
                      " 2>/dev/null | sed -n 's/.*Build ID: //p'");
    const std::size_t bin = program.rfind("/bin/");
    if (build_id.size() < 3 || bin == std::string::npos) return std::string();
    const std::string debug = program.substr(0, bin) + "/lib/debug/.build-id/" +
                              build_id.substr(0, 2) + "/" + build_id.substr(2) + ".debug";
    return access(debug.c_str(), R_OK) == 0 ? debug : std::string();
  }();
  return found;
}

// The objdump options that disassemble `main` of the program, from its own
// symbols or, when it is stripped, from those of its debug file.
std::string main_disassembly_options() {
  const std::string& debug = separate_debug_file();
  if (debug.empty()) return "--disassemble=main";
  // "0000000000001190 0000000000000164 T main"
  const std::string symbol = first_line_of(shell_quoted(toolchain("nm")) + " -S " +
                                           shell_quoted(debug) + " | grep ' T main$'");
  char* end = nullptr;
  const std::uint64_t start = std::strtoull(symbol.c_str(), &end, 16);
  const std::uint64_t size = std::strtoull(end, nullptr, 16);
  return "--start-address=" + std::to_string(start) +
         " --stop-address=" + std::to_string(start + size);
}

}  // namespace

bool location_ends_a_call_in_main(const std::string& report, std::string& why) {
  const std::string location = location_of(report);
  if (location.size() != 16) {
    why = "no location in: " + report;
    return false;
  }
  const std::uint64_t address = std::stoull(location, nullptr, 16);
  std::istringstream disassembly(output_of(shell_quoted(toolchain("objdump")) +
                                           " -d --no-show-raw-insn " + main_disassembly_options() +
                                           " " + shell_quoted(quiz_command().back())));
  // "  40182d:\tcall   401900 <...>": each instruction's address and
  // mnemonic, in order.
  std::vector<std::pair<std::uint64_t, std::string>> instructions;
  for (std::string text; std::getline(disassembly, text);) {
    char* end = nullptr;
    const std::uint64_t at = std::strtoull(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != ':' || end[1] != '\t') continue;
    instructions.emplace_back(at, std::string(end + 2, std::strcspn(end + 2, " \t")));
  }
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
  const std::string& debug = separate_debug_file();
  const std::string place =
      first_line_of(shell_quoted(QUIZ_ADDR2LINE) + " -e " +
                    shell_quoted(debug.empty() ? quiz_command().back() : debug) + " 0x" + location);
  if (place.empty()) {
    why = "addr2line failed";
    return 0;
  }
  // "path/driver.cc:37 (discriminator 2)"
  const std::string answer = place.substr(0, place.find(' '));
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
