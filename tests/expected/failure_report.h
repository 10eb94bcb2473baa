// The shape of the report a failed console operation writes to standard
// error: its code, a location, a trace line naming the same location, and an
// empty line, each ended by CR LF.
#pragma once

#include <string>

inline bool is_failure_report(const std::string& text, int code) {
  const std::string head = "Runtime error " + std::to_string(code) + " at $";
  if (text.compare(0, head.size(), head) != 0) return false;
  const std::string location = text.substr(head.size(), 16);
  if (location.size() != 16 ||
      location.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
    return false;
  }
  return text == head + location + "\r\n  $" + location + "\r\n\r\n";
}
