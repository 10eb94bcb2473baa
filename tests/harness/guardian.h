// Every program a test starts runs in a process group of its own, and a
// guardian process ends each such group still there when the test process
// ends, however it ends: a failed assertion, a crash, or ctest's kill at a
// timeout. The guardian starts with the test process, before any thread.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// In the child, before exec: makes it the leader of a process group of its
// own. Safe to call after fork.
void start_own_group();

// In the parent, after fork: has the guardian end the child's group, which
// the child makes (start_own_group, or forkpty's new session).
void guard_group(pid_t leader);

// After the test has reaped the group's leader: the guardian forgets it.
void release_group(pid_t leader);

// Waits for the group's leader to end, ends what is left of its group and
// reaps the leader; returns its wait status, and its peak resident set in
// `peak_bytes` when given.
int finish_group(pid_t leader, std::uint64_t* peak_bytes = nullptr);

// Has the guardian kill the tmux server of this socket name, or forget it
// once the test has killed it.
void guard_tmux_server(const std::string& name);
void release_tmux_server(const std::string& name);
