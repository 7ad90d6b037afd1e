#include "platform/process/process_group.h"

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

struct StatFields {
  char state = 0;
  long group = 0, session = 0;
};

// State, process group and session from /proc/PID/stat; nullopt when it is gone.
std::optional<StatFields> ReadStat(const char* pid) {
  std::ifstream in(std::string("/proc/") + pid + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t paren = stat.rfind(") ");  // the name may hold spaces and parentheses
  if (paren == std::string::npos) return std::nullopt;
  StatFields f;
  char* cursor = nullptr;
  const char* text = stat.c_str() + paren + 2;
  f.state = *text;
  std::strtol(text + 1, &cursor, 10);  // parent
  f.group = std::strtol(cursor, &cursor, 10);
  f.session = std::strtol(cursor, &cursor, 10);
  return f;
}

bool AllDigits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

}  // namespace

bool ProcessGroupRunning(ProcessId group) {
  if (group <= 1) return false;
  if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;  // cannot tell: assume it runs
  const long session = ::getsid(0);
  bool running = false;
  while (const dirent* entry = ::readdir(proc)) {
    if (!AllDigits(entry->d_name)) continue;
    const std::optional<StatFields> f = ReadStat(entry->d_name);
    if (f && f->group == group && f->session == session && f->state != 'Z' && f->state != 'X') {
      running = true;
      break;
    }
  }
  ::closedir(proc);
  return running;
}

Status SignalProcessGroup(ProcessId group, GroupSignal signal) {
  if (!ProcessGroupRunning(group)) return Ok();
  if (::kill(-group, signal == GroupSignal::Kill ? SIGKILL : SIGTERM) != 0 && errno != ESRCH)
    return SystemFailure("kill", errno);
  return Ok();
}

bool EndProcessGroupsWithin(const std::vector<ProcessId>& groups, std::chrono::milliseconds grace) {
  auto anyRunning = [&groups] {
    for (ProcessId g : groups)
      if (ProcessGroupRunning(g)) return true;
    return false;
  };
  auto waitEnded = [&] {
    const auto until = std::chrono::steady_clock::now() + grace;
    while (anyRunning()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  };
  for (ProcessId g : groups) (void)SignalProcessGroup(g, GroupSignal::Terminate);
  if (waitEnded()) return true;
  for (ProcessId g : groups) (void)SignalProcessGroup(g, GroupSignal::Kill);
  return waitEnded();
}

// Through syscall(): glibc 2.36 declares pidfd_open without C linkage for C++.
int OpenExitHandle(ProcessId child) { return static_cast<int>(::syscall(SYS_pidfd_open, child, 0)); }

std::optional<ExitStatus> ReapExited(int handle) {
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(handle), &info, WEXITED | WNOHANG);
  } while (rc < 0 && errno == EINTR);
  if (rc != 0 || info.si_pid == 0) return std::nullopt;
  if (info.si_code == CLD_EXITED) return ExitStatus{false, info.si_status};
  return ExitStatus{true, info.si_status};
}

void CloseExitHandle(int handle) {
  if (handle >= 0) ::close(handle);
}

}  // namespace korvane
