/* The floor of reading a long line: the whole input file read into one
   buffer of its size, allocated in advance, in 1 MiB reads, with no growth
   and no scan for line breaks. From a pipe, which has no size, the size is
   its argument. */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  struct stat input;
  if (argc <= 1 && fstat(0, &input) != 0) return 1;
  const size_t size = argc > 1 ? strtoull(argv[1], NULL, 10) : (size_t)input.st_size;
  char* bytes = malloc(size + 1);
  if (bytes == NULL) return 1;
  size_t taken = 0;
  for (;;) {
    const size_t room = size + 1 - taken;
    const ssize_t count = read(0, bytes + taken, room < (1 << 20) ? room : (1 << 20));
    if (count < 0) return 1;
    if (count == 0) break;
    taken += (size_t)count;
    if (taken > size) return 1;
  }
  free(bytes);
  return taken == size ? 0 : 1;
}
