/* The floor of reading a long line: the whole input file read into one
   buffer of its size, allocated in advance, in 1 MiB reads, with no growth
   and no scan for line breaks. */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  struct stat input;
  if (fstat(0, &input) != 0) return 1;
  char* bytes = malloc((size_t)input.st_size + 1);
  if (bytes == NULL) return 1;
  size_t taken = 0;
  for (;;) {
    const ssize_t count = read(0, bytes + taken, 1 << 20);
    if (count < 0) return 1;
    if (count == 0) break;
    taken += (size_t)count;
  }
  free(bytes);
  return taken == (size_t)input.st_size ? 0 : 1;
}
