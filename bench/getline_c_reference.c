/* The C reference for the long-line benchmark: skips the first line, then
   reads the next one with glibc's getline and keeps it, the way a C
   programmer reads a line of any length. */
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  char* line = NULL;
  size_t capacity = 0;
  if (getline(&line, &capacity, stdin) < 0) return 1;
  const ssize_t size = getline(&line, &capacity, stdin);
  printf("%zd\n", size);
  free(line);
  return 0;
}
