#include "report_location.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "quiz_process.h"

int reported_driver_line(const std::string& report, std::string& why) {
  const std::size_t dollar = report.find('$');
  if (dollar == std::string::npos) {
    why = "no location in: " + report;
    return 0;
  }
  const std::string command = std::string(QUIZ_ADDR2LINE) + " -e " + quiz_command().back() + " 0x" +
                              report.substr(dollar + 1, 16);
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
