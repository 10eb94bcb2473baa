/* The floor of a complete run: one read of standard input, then the golden
   transcript written a line at a time, as the quiz does when the answers are
   already read. */
#include <unistd.h>

#include "transcript_bytes.h"

int main(void) {
  static char input[65536];
  if (read(0, input, sizeof input) < 0) return 1;
  const char* line = transcript;
  const char* end = transcript + sizeof transcript;
  for (const char* at = transcript; at + 1 < end; ++at) {
    if (at[0] == '\r' && at[1] == '\n') {
      if (write(1, line, (size_t)(at + 2 - line)) != at + 2 - line) return 1;
      line = at + 2;
    }
  }
  return 0;
}
