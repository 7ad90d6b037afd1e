// Starts the scan worker RUNS times, one after another, each time for one address, and
// measures from just before the start to the arrival of its report at our socket.
// Prints the median, quartiles and extremes in ms, and the largest peak resident memory
// of a worker (its ru_maxrss from wait4) over a few more runs made for that alone.
//
// Those runs start the worker differently: the kernel starts a child's ru_maxrss at the
// resident size of the process it was forked from (the mark is carried across exec), so
// a worker spawned from this driver would show the driver's own few MB. A shell forks it
// and exits at once, and this driver, its subreaper, reaps it.
//
//   worker-cost-driver WORKER ADDRESS RUNS [NETNS]
//
// With NETNS the driver joins that network namespace first (as `ip netns exec` does), so
// the workers it starts run there; the report socket is a file path and works across.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/worker_report.h"
#include "platform/net/report_socket.h"

extern char** environ;

namespace {
double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

constexpr int kMemoryRuns = 5;

// One worker started through a shell, its report awaited; its ru_maxrss in KiB, or -1.
long WorkerPeakKib(const std::string& worker, std::string command, int reportFd) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);  // the shell tells the pid there
  std::string shell = "/bin/sh", dashC = "-c", script = "\"$@\" 3>&- & echo $! >&3", name = "sh",
              path = worker;
  char* args[] = {shell.data(), dashC.data(), script.data(), name.data(), path.data(), command.data(), nullptr};
  pid_t shellPid = 0;
  const int spawned = posix_spawn(&shellPid, shell.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  char text[32] = {};
  ssize_t got = 0;
  if (spawned == 0) {
    for (ssize_t n; got < static_cast<ssize_t>(sizeof text) - 1 &&
                    (n = read(pipeFds[0], text + got, sizeof text - 1 - static_cast<std::size_t>(got))) > 0;)
      got += n;
    waitpid(shellPid, nullptr, 0);
  }
  close(pipeFds[0]);
  const pid_t pid = static_cast<pid_t>(std::atol(text));
  if (pid <= 0) return -1;
  pollfd p{reportFd, POLLIN, 0};
  std::uint8_t buffer[korvane::MaxReportDatagram];
  const bool reported = poll(&p, 1, 10000) == 1 && recv(reportFd, buffer, sizeof buffer, 0) > 0;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !reported || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fputs("usage: worker-cost-driver WORKER ADDRESS RUNS [NETNS]\n", stderr);
    return 2;
  }
  const std::string worker = argv[1], address = argv[2];
  const int runs = std::atoi(argv[3]);
  if (argc == 5) {
    const std::string path = std::string("/run/netns/") + argv[4];
    const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    close(ns);
  }
  // The memory runs' workers are orphaned by their shell and come to this driver.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) {
    std::perror("prctl(PR_SET_CHILD_SUBREAPER)");
    return 1;
  }
  const std::string directory = korvane::ReportDirectory();
  if (const korvane::Status prepared = korvane::PrepareReportDirectory(directory); !prepared.ok()) {
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    return 1;
  }
  const std::uint32_t handle = static_cast<std::uint32_t>(getpid()) * 512u + 511u;
  const std::string socketPath = korvane::ReportSocketPath(directory, handle);
  const korvane::Result<int> bound = korvane::BindReportSocket(socketPath);
  if (!bound.ok()) {
    std::fprintf(stderr, "%s\n", bound.error().c_str());
    return 1;
  }
  const int fd = *bound;
  std::vector<double> times;
  std::string lastText;
  for (int i = 0; i < runs; ++i) {
    std::string command = std::to_string(handle) + "," + address + "," + std::to_string(i) + ",,,,,0";
    std::string name = worker;
    char* args[] = {name.data(), command.data(), nullptr};
    pid_t pid = 0;
    const double start = NowMs();
    if (posix_spawn(&pid, worker.c_str(), nullptr, nullptr, args, environ) != 0) {
      std::perror("posix_spawn");
      break;
    }
    pollfd p{fd, POLLIN, 0};
    std::uint8_t buffer[korvane::MaxReportDatagram];
    ssize_t n = -1;
    if (poll(&p, 1, 10000) == 1) n = recv(fd, buffer, sizeof buffer, 0);
    const double end = NowMs();
    int status = 0;
    waitpid(pid, &status, 0);
    if (n < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run %d: no report or a failed worker (status %d)\n", i, status);
      continue;
    }
    if (auto report = korvane::DecodeReportDatagram(buffer, static_cast<std::size_t>(n)))
      lastText = korvane::ReportText(*report);
    times.push_back(end - start);
  }
  long peakKib = -1;
  for (int i = 0; i < kMemoryRuns && !times.empty(); ++i) {
    const std::string command = std::to_string(handle) + "," + address + "," + std::to_string(runs + i) + ",,,,,0";
    const long kib = WorkerPeakKib(worker, command, fd);
    if (kib < 0) {
      std::fprintf(stderr, "memory run %d: no report or a failed worker\n", i);
      peakKib = -1;
      break;
    }
    peakKib = std::max(peakKib, kib);
  }
  close(fd);
  unlink(socketPath.c_str());
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[static_cast<std::size_t>(q * (times.size() - 1) + 0.5)]; };
  std::printf("runs=%zu median=%.2f q1=%.2f q3=%.2f min=%.2f max=%.2f peak_rss_kb=%ld last_report=%s\n",
              times.size(), at(0.5), at(0.25), at(0.75), times.front(), times.back(), peakKib, lastText.c_str());
  return peakKib < 0 ? 1 : 0;
}
