/* The least that reading a long line costs on Windows: its whole file in
 * 1 MiB ReadFile calls into one buffer of the file's size, committed in
 * advance, with no scan. */
#include <windows.h>

int main(void) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(input, &size)) return 1;
  const DWORD chunk = 1 << 20;
  char* buffer =
      VirtualAlloc(NULL, (SIZE_T)size.QuadPart + chunk, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (buffer == NULL) return 1;
  SIZE_T at = 0;
  DWORD count = 0;
  while (ReadFile(input, buffer + at, chunk, &count, NULL) && count > 0) at += count;
  return at == (SIZE_T)size.QuadPart ? 0 : 1;
}
