#include "harness/report_location.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "harness/program.h"
#include "harness/scratch.h"

namespace {

// The 16 hexadecimal digits of the report's location, or "" when it has none.
std::string location_of(const std::string& report) {
  const std::size_t dollar = report.find('$');
  return dollar == std::string::npos ? "" : report.substr(dollar + 1, 16);
}

// The toolchain's `tool` (objdump, readelf, nm), which stands beside its
// addr2line.
std::string toolchain(const char* tool) {
  std::string path = addr2line_for_program();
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
// its build ID, or for a released WebAssembly module the same module with its
// debug information. "" when the program has no debug file apart.
// Looked for once: the program under test does not change.
const std::string& separate_debug_file() {
  static const std::string found = [] {
    const std::string program = program_under_test();
    // A released module's lies beside it, quiz.wasm's as quiz.debug.wasm.
    if (program_is_wasm()) {
      const std::size_t extension = program.rfind(".wasm");
      const std::string debug =
          program.substr(0, extension == std::string::npos ? program.size() : extension) +
          ".debug.wasm";
      return debug != program && access(debug.c_str(), R_OK) == 0 ? debug : std::string();
    }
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

// The file whose symbols and line table describe the program.
const std::string& symbol_file() {
  static const std::string file =
      separate_debug_file().empty() ? program_under_test() : separate_debug_file();
  return file;
}

struct Function {
  std::uint64_t size;  // 0 where the symbol table gives none (as for a PE file's)
  std::string name;    // demangled: "end_line()"
};

// The number of functions a WebAssembly module imports, which come before
// its own in the index space that its calls name; from its import section.
std::uint64_t imported_functions(const std::string& module) {
  std::size_t at = 8;
  const auto leb = [&] {
    std::uint64_t value = 0;
    for (int shift = 0; at < module.size(); shift += 7) {
      const auto byte = static_cast<unsigned char>(module[at++]);
      value |= std::uint64_t{byte & 0x7fu} << shift;
      if (byte < 0x80) break;
    }
    return value;
  };
  while (at < module.size()) {
    const auto id = static_cast<unsigned char>(module[at++]);
    const std::uint64_t size = leb();
    if (id != 2) {
      at += size;
      continue;
    }
    std::uint64_t functions = 0;
    for (std::uint64_t count = leb(); count > 0; --count) {
      for (int name = 0; name < 2; ++name) at += leb();
      const auto kind = static_cast<unsigned char>(module[at++]);
      if (kind == 0) {
        ++functions;
        leb();
      } else if (kind == 3) {
        at += 2;  // its type and mutability
      } else {
        if (kind == 1) ++at;  // a table's element type
        const auto limits = static_cast<unsigned char>(module[at++]);
        leb();
        if ((limits & 1) != 0) leb();
      }
    }
    return functions;
  }
  return 0;
}

// A WebAssembly module's functions, by their index (which its calls name),
// from the order of its disassembly: imports first, then its code's.
std::map<std::uint64_t, Function> module_functions() {
  std::map<std::uint64_t, Function> read;
  std::uint64_t index = imported_functions(program_file_start(64 << 20));
  // "00000021 <__original_main>:"
  std::istringstream disassembly(
      output_of(shell_quoted(toolchain("objdump")) + " -d " + shell_quoted(program_under_test())));
  for (std::string text; std::getline(disassembly, text);) {
    const std::size_t open = text.find(" <");
    if (open == std::string::npos || text.size() < 3 ||
        text.compare(text.size() - 2, 2, ">:") != 0 || text.rfind("<CODE>:") != std::string::npos) {
      continue;
    }
    read.emplace(index++, Function{0, text.substr(open + 2, text.size() - open - 4)});
  }
  return read;
}

// The program's functions by address, read once from its symbol file; a
// module's by index.
const std::map<std::uint64_t, Function>& functions() {
  static const std::map<std::uint64_t, Function> named = [] {
    if (program_is_wasm()) return module_functions();
    std::map<std::uint64_t, Function> read;
    // "0000000000009e20 0000000000000005 T end_line()", or without the size.
    std::istringstream symbols(output_of(shell_quoted(toolchain("nm")) + " -S -C " +
                                         shell_quoted(symbol_file()) + " 2>/dev/null"));
    for (std::string text; std::getline(symbols, text);) {
      char* end = nullptr;
      const std::uint64_t at = std::strtoull(text.c_str(), &end, 16);
      if (end == text.c_str() || *end != ' ') continue;
      std::uint64_t size = 0;
      if (end[1] != '\0' && end[2] != ' ') size = std::strtoull(end, &end, 16);
      if (end[0] != ' ' || end[1] == '\0' || end[2] != ' ') continue;
      if (end[1] == 'T' || end[1] == 't') read.emplace(at, Function{size, end + 3});
    }
    return read;
  }();
  return named;
}

// Whether the program is 32-bit ARM code, from its ELF header's machine.
bool program_is_arm32() {
  constexpr char arm_machine = 40;  // e_machine, two bytes little-endian
  const std::string header = program_file_start(20);
  return program_is_32_bit() && header.size() == 20 && header[18] == arm_machine && header[19] == 0;
}

// The objdump options that disassemble `main` of the program, from its own
// symbols or, when it is stripped, from those of its debug file. Stripped of
// the symbols that mark Thumb code, 32-bit ARM code is Thumb-2 as Debian
// builds it, which objdump must be told.
std::string main_disassembly_options() {
  if (separate_debug_file().empty()) return "--disassemble=main";
  for (const auto& [start, function] : functions()) {
    if (function.name == "main") {
      return "--start-address=" + std::to_string(start) +
             " --stop-address=" + std::to_string(start + function.size) +
             (program_is_arm32() ? " -M force-thumb" : "");
    }
  }
  return "--disassemble=main";
}

std::string to_hex(std::uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%llx", static_cast<unsigned long long>(value));
  return digits;
}

struct Instruction {
  std::uint64_t address;
  std::string mnemonic;
  std::uint64_t target;  // where a call goes; 0 for other instructions
};

// x86's call, ARM's bl, RISC-V's jal (the linker relaxes its calls to it).
bool is_call(const Instruction& instruction) {
  return instruction.mnemonic.rfind("call", 0) == 0 || instruction.mnemonic == "bl" ||
         instruction.mnemonic == "jal";
}

// The instructions of the program's main, in order, read once from its own
// disassembly.
// The names a C++ compiler gives a program's main in a WebAssembly module.
bool is_wasm_main(const std::string& name) {
  return name == "__original_main" || name == "__main_void" || name == "__main_argc_argv" ||
         name == "main";
}

const std::vector<Instruction>& main_instructions() {
  static const std::vector<Instruction> instructions = [] {
    const bool wasm = program_is_wasm();
    std::istringstream disassembly(output_of(shell_quoted(toolchain("objdump")) +
                                             " -d --no-show-raw-insn " +
                                             (wasm ? std::string() : main_disassembly_options()) +
                                             " " + shell_quoted(program_under_test())));
    // "  40182d:\tcall   401900 <...>"; in a module "     1b3:      \tcall\t8", its
    // functions' code one after another, each after its name.
    std::vector<Instruction> read;
    bool in_main = !wasm;
    for (std::string text; std::getline(disassembly, text);) {
      if (wasm && text.size() > 2 && text.compare(text.size() - 2, 2, ">:") == 0) {
        const std::size_t open = text.find(" <");
        in_main = open != std::string::npos &&
                  is_wasm_main(text.substr(open + 2, text.size() - open - 4));
        continue;
      }
      if (!in_main) continue;
      char* end = nullptr;
      const std::uint64_t at = std::strtoull(text.c_str(), &end, 16);
      if (end == text.c_str() || *end != ':') continue;
      if (wasm) {
        while (end[1] == ' ') ++end;
      }
      if (end[1] != '\t') continue;
      const char* mnemonic = end + 2;
      const std::size_t length = std::strcspn(mnemonic, " \t");
      Instruction instruction{at, std::string(mnemonic, length), 0};
      // A module's calls name a function by its index, in decimal.
      if (is_call(instruction)) {
        instruction.target = std::strtoull(mnemonic + length, nullptr, wasm ? 10 : 16);
      }
      read.push_back(instruction);
    }
    return read;
  }();
  return instructions;
}

// The line of the driver's source that "path/driver.cc:37 (discriminator 2)"
// names; 0 with `why` when it names another file.
int driver_line_of_place(const std::string& place, std::string& why) {
  const std::string answer = place.substr(0, place.find(' '));
  const std::size_t colon = answer.rfind(':');
  // Every build names its sources by their path in the source tree, exactly
  // as the documents show it, whatever compiler built it and where.
  const std::string path = answer.substr(0, colon == std::string::npos ? 0 : colon);
  if (path != "./src/quiz/driver.cc") {
    why = "not ./src/quiz/driver.cc: " + answer;
    return 0;
  }
  return std::atoi(answer.c_str() + colon + 1);
}

}  // namespace

bool program_has_debug_information() {
  // Main's code is found by its symbol, and its first byte placed in the
  // driver's source by the line table.
  const std::vector<Instruction>& instructions = main_instructions();
  if (instructions.empty()) return false;
  std::string why;
  return driver_line_of_place(first_line_of(shell_quoted(addr2line_for_program()) + " -e " +
                                            shell_quoted(symbol_file()) + " 0x" +
                                            to_hex(instructions.front().address)),
                              why) > 0;
}

bool location_ends_a_call_in_main(const std::string& report, std::string& why) {
  const std::string location = location_of(report);
  if (location.size() != 16) {
    why = "no location in: " + report;
    return false;
  }
  const std::uint64_t address = std::stoull(location, nullptr, 16);
  const std::vector<Instruction>& instructions = main_instructions();
  for (std::size_t index = 0; index + 1 < instructions.size(); ++index) {
    const Instruction& instruction = instructions[index];
    const std::uint64_t next = instructions[index + 1].address;
    if (address < instruction.address || address >= next) continue;
    if (!is_call(instruction)) {
      why = location + " lies in a " + instruction.mnemonic + " in main";
      return false;
    }
    // A module's location is the call's own offset, where the engine's stack
    // stands in main.
    if (program_is_wasm()) {
      if (address == instruction.address) return true;
      why = location + " lies inside a call in main, not at its start";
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
  const std::string place = first_line_of(shell_quoted(addr2line_for_program()) + " -e " +
                                          shell_quoted(symbol_file()) + " 0x" + location);
  if (place.empty()) {
    why = "addr2line failed";
    return 0;
  }
  return driver_line_of_place(place, why);
}

std::vector<int> driver_lines_calling(const std::string& function) {
  const std::vector<Instruction>& instructions = main_instructions();
  if (instructions.empty()) return {};
  // First main's own first line, then the last byte of each call in main to
  // the function, as a report gives it.
  std::string addresses = " 0x" + to_hex(instructions.front().address);
  for (std::size_t index = 0; index + 1 < instructions.size(); ++index) {
    const Instruction& instruction = instructions[index];
    if (!is_call(instruction)) continue;
    const auto callee = functions().find(instruction.target);
    if (callee == functions().end() || callee->second.name.rfind(function + "(", 0) != 0) continue;
    addresses += " 0x" + to_hex(program_is_wasm() ? instruction.address
                                                  : instructions[index + 1].address - 1);
  }
  std::istringstream places(output_of(shell_quoted(addr2line_for_program()) + " -e " +
                                      shell_quoted(symbol_file()) + addresses));
  std::vector<int> lines;
  std::string why;
  std::string place;
  std::getline(places, place);
  const int main_start = driver_line_of_place(place, why);
  // The driver's helpers stand above main; a call inlined from one of them
  // is placed on the helper's line. Not every debug format keeps the line
  // in main that it was inlined into (dwz's does not), so those are left out.
  while (std::getline(places, place)) {
    const int line = driver_line_of_place(place, why);
    if (main_start > 0 && line >= main_start) lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  return lines;
}
