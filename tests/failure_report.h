// The shape of the report a failed console operation writes to standard
// error: its code, a location, a trace line naming the same location, and an
// empty line, each ended by CR LF.
#pragma once

#include <regex>
#include <string>

inline bool is_failure_report(const std::string& text, int code) {
  static const std::regex shape(
      "Runtime error ([0-9]+) at \\$([0-9A-F]{16})\r\n  \\$([0-9A-F]{16})\r\n\r\n");
  std::smatch parts;
  return std::regex_match(text, parts, shape) && parts[1] == std::to_string(code) &&
         parts[2] == parts[3];
}
