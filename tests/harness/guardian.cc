#include "harness/guardian.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// What the test process tells its guardian, one record per write, which a
// pipe delivers whole.
struct GuardianNote {
  char kind;  // 'g' guard a group, 'r' release it, 't' guard a tmux server, 'u' release it
  pid_t leader;
  char server[64];
};

constexpr std::size_t most_guarded = 256;

// Kills what it was told of once the test process has ended: then its end
// of the pipe reads as the end.
[[noreturn]] void guard(int notes) {
  pid_t groups[most_guarded] = {};
  char servers[most_guarded][sizeof GuardianNote::server] = {};
  GuardianNote note;
  while (read(notes, &note, sizeof note) == static_cast<ssize_t>(sizeof note)) {
    note.server[sizeof note.server - 1] = '\0';
    for (std::size_t slot = 0; slot < most_guarded; ++slot) {
      if (note.kind == 'g' && groups[slot] == 0) {
        groups[slot] = note.leader;
        break;
      }
      if (note.kind == 'r' && groups[slot] == note.leader) {
        groups[slot] = 0;
        break;
      }
      if (note.kind == 't' && servers[slot][0] == '\0') {
        std::strcpy(servers[slot], note.server);
        break;
      }
      if (note.kind == 'u' && std::strcmp(servers[slot], note.server) == 0) {
        servers[slot][0] = '\0';
        break;
      }
    }
  }
  for (const pid_t group : groups) {
    if (group > 0) kill(-group, SIGKILL);
  }
  for (char* server : servers) {
    if (server[0] == '\0') continue;
    const pid_t killer = fork();
    if (killer == 0) {
      execlp("tmux", "tmux", "-f", "/dev/null", "-L", server, "kill-server",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    if (killer > 0) waitpid(killer, nullptr, 0);
  }
  _exit(0);
}

// The write end of the pipe to the guardian, or -1 when it could not start.
int start_guardian() {
  // Run where the test process's own standard streams are closed (a build
  // without standard input), a pipe made here or for a quiz would take
  // descriptor 0, 1 or 2 and be mistaken for a standard stream: those stay
  // taken by /dev/null.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) < 0 && open("/dev/null", O_RDWR) != descriptor) return -1;
  }
  int notes[2];
  if (pipe2(notes, O_CLOEXEC) != 0) return -1;
  const pid_t middle = fork();
  if (middle == 0) {
    // Twice forked and in a session of its own, the guardian is no longer
    // the test's child: neither ctest's kill of the test's process tree nor
    // a Ctrl-C at its terminal reaches it.
    if (fork() != 0) _exit(0);
    setsid();
    const int nowhere = open("/dev/null", O_RDWR);
    for (int standard = 0; standard < 3; ++standard) dup2(nowhere, standard);
    for (int descriptor = 3; descriptor < 1024; ++descriptor) {
      if (descriptor != notes[0]) close(descriptor);
    }
    guard(notes[0]);
  }
  close(notes[0]);
  if (middle < 0) {
    close(notes[1]);
    return -1;
  }
  waitpid(middle, nullptr, 0);
  return notes[1];
}

const int guardian = start_guardian();

void tell_guardian(char kind, pid_t leader, const std::string& server) {
  GuardianNote note = {kind, leader, {}};
  server.copy(note.server, sizeof note.server - 1);
  if (guardian < 0 || write(guardian, &note, sizeof note) != static_cast<ssize_t>(sizeof note)) {
    ADD_FAILURE() << "the guardian of the test's processes is not there";
  }
}

}  // namespace

void start_own_group() {
  setpgid(0, 0);
}

void guard_group(pid_t leader) {
  tell_guardian('g', leader, "");
}

void release_group(pid_t leader) {
  tell_guardian('r', leader, "");
}

int finish_group(pid_t leader, std::uint64_t* peak_bytes) {
  // Not reaped yet, the leader keeps its group's number from being reused.
  siginfo_t ended = {};
  waitid(P_PID, static_cast<id_t>(leader), &ended, WEXITED | WNOWAIT);
  kill(-leader, SIGKILL);
  int status = 0;
  rusage usage = {};
  wait4(leader, &status, 0, &usage);
  release_group(leader);
  if (peak_bytes != nullptr) *peak_bytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  return status;
}

void guard_tmux_server(const std::string& name) {
  tell_guardian('t', 0, name);
}

void release_tmux_server(const std::string& name) {
  tell_guardian('u', 0, name);
}
