// The reference for the long-line benchmark: skips the first line, then reads
// the next one with std::getline and keeps it, as a plain C++ program would.
#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  std::getline(std::cin, line);
  std::getline(std::cin, line);
  std::cout << line.size() << '\n';
  return 0;
}
