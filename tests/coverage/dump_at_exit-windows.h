/* Included first into every source of the Windows coverage build: the program
   ends with ExitProcess, which skips the C runtime's exit handlers that write
   the coverage counts, so they are written first. */
#include <windows.h>
#ifdef __cplusplus
extern "C"
#endif
    void
    __gcov_dump(void);
#define ExitProcess(code) (__gcov_dump(), ExitProcess(code))
