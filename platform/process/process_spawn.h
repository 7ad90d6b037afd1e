#pragma once
// Starting and reaping programs: the one place that creates processes. Plain C++ and
// POSIX (no Qt), so the scan worker uses it too.
#include <sys/types.h>

#include <string>
#include <vector>

#include "core/result.h"

namespace korvane {

using ProcessId = pid_t;

// Where one of the child's standard streams goes.
struct ChildStream {
  enum class Kind { Keep, DevNull, Descriptor };
  Kind kind = Kind::Keep;
  int fd = -1;  // Descriptor: one of ours above the standard three; the child gets a copy

  static ChildStream Keep() { return {}; }
  static ChildStream DevNull() { return {Kind::DevNull, -1}; }
  static ChildStream To(int fd) { return {Kind::Descriptor, fd}; }
  // A pseudo-terminal would be one more kind: the pair from posix_openpt, and in the
  // child setsid() and TIOCSCTTY before the exec, which posix_spawn cannot do, so it
  // would need a fork and exec of its own here. Nothing needs one yet.
};

struct SpawnOptions {
  ChildStream input, output, error;  // kept as they are unless chosen
  // A process group of its own, so a Ctrl+C at our terminal does not reach the child.
  bool ownProcessGroup = false;
};

// Starts `program` (a path: no search, no shell) with `argv` exactly as given (argv[0]
// included) and this process's environment, without waiting for it. Whatever this
// process has, the child starts with default handling for every signal, an empty
// signal mask, and no descriptor above the standard three. Failure: "program: reason".
Result<ProcessId> SpawnProcess(const std::string& program, const std::vector<std::string>& argv,
                               const SpawnOptions& options = {});

// Collects the exit status of `child` if it has ended; never waits. True when it has
// ended or is not ours to wait for (already reaped, e.g. with SIGCHLD ignored), false
// while it runs.
bool ReapIfEnded(ProcessId child);

// Reaps `child` now if it has ended, otherwise on a helper thread as soon as it ends,
// so it never stays behind as a zombie.
void ReapWhenEnded(ProcessId child);

// For a process that never waits for its children: SIGCHLD ignored, so the kernel reaps
// each child as soon as it ends and none stays behind as a zombie.
void LetTheSystemReapChildren();

// Ends this process with SIGALRM `seconds` from now, whatever it is waiting for.
void EndProcessAfter(int seconds);

ProcessId CurrentProcessId();

// The file of the running program, from /proc/self/exe; empty when unknown.
std::string RunningProgramPath();

// A path that starts the running image itself, even when its file has been replaced or
// removed since it started.
inline constexpr const char* RunningImagePath = "/proc/self/exe";

}  // namespace korvane
