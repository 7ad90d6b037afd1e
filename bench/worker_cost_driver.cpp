// Starts the scan worker RUNS times, one after another, each time for one address, and
// measures from just before the start to the arrival of its report at our socket.
// Prints the median, quartiles and extremes in ms, and the largest peak resident memory
// of any run (the children's ru_maxrss).
//
//   worker-cost-driver WORKER ADDRESS RUNS [NETNS]
//
// With NETNS the driver joins that network namespace first (as `ip netns exec` does), so
// the workers it starts run there; the report socket is a file path and works across.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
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
  close(fd);
  unlink(socketPath.c_str());
  if (times.empty()) return 1;
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[static_cast<std::size_t>(q * (times.size() - 1) + 0.5)]; };
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  std::printf("runs=%zu median=%.2f q1=%.2f q3=%.2f min=%.2f max=%.2f peak_rss_kb=%ld last_report=%s\n",
              times.size(), at(0.5), at(0.25), at(0.75), times.front(), times.back(), usage.ru_maxrss,
              lastText.c_str());
  return 0;
}
