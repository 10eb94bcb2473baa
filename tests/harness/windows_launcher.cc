// Starts quiz.exe as a Windows program starts it: CreateProcess with its
// standard input and output on streams the launcher makes with the system's
// own calls (anonymous and named pipes, files, NUL), and its standard error on
// the launcher's. Built with the Windows tests and run under wine, so that the
// tests see the program on Windows streams rather than on POSIX ones that
// wine wraps.
//
//   quiz_launch INPUT OUTPUT PROGRAM
//
// INPUT:  pipe:FILE        an anonymous pipe (CreatePipe) fed FILE's bytes,
//                          then closed by its writer
//         named-pipe:FILE  the same over a named pipe, of which the program
//                          holds the client's end
//         file:FILE        FILE opened for reading only
//         write-only:FILE  FILE opened for writing only, which cannot be read
//         nul              the NUL device
// OUTPUT: pipe             an anonymous pipe, copied to the launcher's output
//         named-pipe       the same over a named pipe
//         closing-pipe:N   an anonymous pipe whose reader closes it after N
//                          bytes, before any input is fed
//         file:FILE        FILE created for writing only
//         append:FILE      FILE opened to append, at its end
//         read-only:FILE   FILE opened for reading only, which refuses writes
//         nul              the NUL device
//
// The launcher ends with the program's exit status, or 255 with a line on
// standard error when it cannot set the streams up.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "quiz_launch: %s: error %lu\n", what, GetLastError());
  std::exit(255);
}

// What follows "kind:" in `argument`, or null when it is not of that kind.
const char* value_of(const char* argument, const char* kind) {
  const std::size_t length = std::strlen(kind);
  if (std::strncmp(argument, kind, length) != 0 || argument[length] != ':') return nullptr;
  return argument + length + 1;
}

HANDLE open_file(const char* path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                  disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) give_up(path);
  return file;
}

// A pipe whose end `child_end` (0 reads, 1 writes) the program inherits and
// whose other end stays the launcher's alone, so that closing it is seen.
struct Pipe {
  HANDLE child = nullptr;
  HANDLE launcher = nullptr;
};

Pipe anonymous_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) give_up("CreatePipe");
  Pipe pipe = child_reads ? Pipe{read_end, write_end} : Pipe{write_end, read_end};
  if (!SetHandleInformation(pipe.launcher, HANDLE_FLAG_INHERIT, 0)) give_up("handle information");
  return pipe;
}

Pipe named_pipe(bool child_reads) {
  static int count = 0;
  const std::string name = "\\\\.\\pipe\\quiz-launch-" + std::to_string(GetCurrentProcessId()) +
                           "-" + std::to_string(++count);
  const HANDLE server = CreateNamedPipeA(
      name.c_str(), child_reads ? PIPE_ACCESS_OUTBOUND : PIPE_ACCESS_INBOUND,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  if (server == INVALID_HANDLE_VALUE) give_up("CreateNamedPipe");
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  const HANDLE client = CreateFileA(name.c_str(), child_reads ? GENERIC_READ : GENERIC_WRITE, 0,
                                    &inherited, OPEN_EXISTING, 0, nullptr);
  if (client == INVALID_HANDLE_VALUE) give_up("named pipe client");
  if (!ConnectNamedPipe(server, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
    give_up("ConnectNamedPipe");
  }
  return {client, server};
}

bool write_all(HANDLE handle, const char* bytes, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, size, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// The program's output as the launcher reads it: copied to the launcher's
// own standard output, or read up to `close_after` bytes and then closed.
struct OutputReader {
  HANDLE pipe = nullptr;
  long long close_after = -1;  // -1: read to the end
  HANDLE closed = nullptr;     // set once the reader has closed its end early
};

DWORD WINAPI read_output(void* parameter) {
  auto* reader = static_cast<OutputReader*>(parameter);
  const HANDLE own_output = GetStdHandle(STD_OUTPUT_HANDLE);
  char block[4096];
  long long taken = 0;
  for (;;) {
    DWORD wanted = sizeof block;
    if (reader->close_after >= 0) {
      if (taken >= reader->close_after) break;
      const long long left = reader->close_after - taken;
      if (left < static_cast<long long>(wanted)) wanted = static_cast<DWORD>(left);
    }
    DWORD count = 0;
    if (!ReadFile(reader->pipe, block, wanted, &count, nullptr) || count == 0) break;
    write_all(own_output, block, count);
    taken += count;
  }
  CloseHandle(reader->pipe);
  if (reader->closed != nullptr) SetEvent(reader->closed);
  return 0;
}

void feed(HANDLE pipe, const char* path) {
  const HANDLE file = open_file(path, GENERIC_READ, OPEN_EXISTING);
  char block[65536];
  DWORD count = 0;
  // A program that has ended takes no more; the launcher stops feeding then.
  while (ReadFile(file, block, sizeof block, &count, nullptr) && count > 0) {
    if (!write_all(pipe, block, count)) break;
  }
  CloseHandle(file);
  CloseHandle(pipe);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quiz_launch INPUT OUTPUT PROGRAM\n");
    return 255;
  }
  const char* input = argv[1];
  const char* output = argv[2];
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  SetHandleInformation(GetStdHandle(STD_ERROR_HANDLE), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);

  HANDLE input_feed = nullptr;
  const char* fed_file = nullptr;
  const char* piped = value_of(input, "pipe");
  const char* named = value_of(input, "named-pipe");
  if (piped != nullptr || named != nullptr) {
    const Pipe pipe = piped != nullptr ? anonymous_pipe(true) : named_pipe(true);
    startup.hStdInput = pipe.child;
    input_feed = pipe.launcher;
    fed_file = piped != nullptr ? piped : named;
  } else if (const char* read_file = value_of(input, "file")) {
    startup.hStdInput = open_file(read_file, GENERIC_READ, OPEN_EXISTING);
  } else if (const char* written_file = value_of(input, "write-only")) {
    startup.hStdInput = open_file(written_file, GENERIC_WRITE, OPEN_EXISTING);
  } else if (std::strcmp(input, "nul") == 0) {
    startup.hStdInput = open_file("NUL", GENERIC_READ, OPEN_EXISTING);
  } else {
    give_up("unknown input");
  }

  OutputReader reader;
  if (std::strcmp(output, "pipe") == 0 || std::strcmp(output, "named-pipe") == 0) {
    const Pipe pipe = output[0] == 'p' ? anonymous_pipe(false) : named_pipe(false);
    startup.hStdOutput = pipe.child;
    reader.pipe = pipe.launcher;
  } else if (const char* bytes = value_of(output, "closing-pipe")) {
    const Pipe pipe = anonymous_pipe(false);
    startup.hStdOutput = pipe.child;
    reader.pipe = pipe.launcher;
    reader.close_after = std::atoll(bytes);
    reader.closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  } else if (const char* created = value_of(output, "file")) {
    startup.hStdOutput = open_file(created, GENERIC_WRITE, CREATE_ALWAYS);
  } else if (const char* appended = value_of(output, "append")) {
    startup.hStdOutput = open_file(appended, FILE_APPEND_DATA, OPEN_EXISTING);
  } else if (const char* read_only = value_of(output, "read-only")) {
    startup.hStdOutput = open_file(read_only, GENERIC_READ, OPEN_EXISTING);
  } else if (std::strcmp(output, "nul") == 0) {
    startup.hStdOutput = open_file("NUL", GENERIC_WRITE, OPEN_EXISTING);
  } else {
    give_up("unknown output");
  }

  std::string command_line = std::string("\"") + argv[3] + "\"";
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(argv[3], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    give_up("CreateProcess");
  }
  CloseHandle(process.hThread);
  // The program's ends are its own now: closing them here leaves each pipe
  // with the one reader or writer that the test means it to have.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);

  HANDLE reading = nullptr;
  if (reader.pipe != nullptr) {
    reading = CreateThread(nullptr, 0, read_output, &reader, 0, nullptr);
    if (reading == nullptr) give_up("CreateThread");
  }
  if (input_feed != nullptr) {
    if (reader.closed != nullptr) WaitForSingleObject(reader.closed, INFINITE);
    feed(input_feed, fed_file);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  if (reading != nullptr) WaitForSingleObject(reading, INFINITE);
  DWORD status = 255;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
