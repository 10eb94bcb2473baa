/* Linked into the coverage build's programs with -Wl,--wrap=_exit: the
   program ends with _exit, which skips the exit handlers that write the
   coverage counts, so they are written first. */
void __gcov_dump(void);
void __real__exit(int status);

void __wrap__exit(int status) {
  __gcov_dump();
  __real__exit(status);
}
