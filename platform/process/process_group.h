#pragma once
// Ending a command together with everything it started (the process group it leads,
// see SpawnOptions::ownProcessGroup), and learning how a child ended. Plain POSIX and
// Linux (/proc, pidfd), no Qt.
#include <chrono>
#include <optional>
#include <vector>

#include "core/result.h"
#include "platform/process/process_spawn.h"

namespace korvane {

enum class GroupSignal { Terminate, Kill };

// True while the group has a process that has not ended (zombies do not count) in this
// process's session. Once every member has gone, the number may later lead some other
// group, which is not ours to signal.
bool ProcessGroupRunning(ProcessId group);

// Sends the signal to every process of the group, if the group still runs (above).
Status SignalProcessGroup(ProcessId group, GroupSignal signal);

// SIGTERM to each group, up to `grace` for them to end, SIGKILL to those still running
// and up to `grace` again. Blocks: for shutdown only. True when every group has ended.
bool EndProcessGroupsWithin(const std::vector<ProcessId>& groups, std::chrono::milliseconds grace);

struct ExitStatus {
  bool signalled = false;  // ended by a signal
  int code = 0;            // the exit status, or the signal's number
};

// A descriptor that turns readable once `child` (ours) has ended: a pidfd. -1 when the
// kernel offers none; the caller then reaps the child some other way.
int OpenExitHandle(ProcessId child);
// Reaps the child behind `handle` if it has ended; nullopt while it runs (or when it is
// not ours to reap any more).
std::optional<ExitStatus> ReapExited(int handle);
void CloseExitHandle(int handle);

}  // namespace korvane
