/* The floor of the page's first prompt: a module that writes the quiz's
   first line and ends, loaded by the same page. */
#include <unistd.h>

int main(void) {
  static const char line[] = "KOJ by Quenric Vilto V.1x 1/3/18\r\n";
  return write(1, line, sizeof line - 1) == (ssize_t)(sizeof line - 1) ? 0 : 1;
}
