// Lab receiver that also names each report's sender: binds a report socket and prints
// one line per datagram, "pid=<sender's process id> text=<report text>", until it has
// COUNT reports or SECONDS have passed.
//
//   lab-report-sink PATH SECONDS COUNT
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/worker_report.h"
#include "platform/net/report_socket.h"

namespace {
// Uses the monotonic clock, so wall-clock changes cannot move the deadline.
long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: lab-report-sink PATH SECONDS COUNT\n", stderr);
    return 2;
  }
  const std::string path = argv[1];
  // The deadline is fixed before binding. For example, SECONDS=5 gives now+5000 ms. A SECONDS that
  // atoll reads as 0 ends the loop at once.
  const long long deadline = NowMs() + std::atoll(argv[2]) * 1000;
  const int wanted = std::atoi(argv[3]);
  const korvane::Result<int> bound = korvane::BindReportSocket(path);
  if (!bound.ok()) {
    std::fprintf(stderr, "lab-report-sink: %s\n", bound.error().c_str());
    return 1;
  }
  const int fd = *bound;
  int on = 1;
  // Without SO_PASSCRED the kernel attaches no SCM_CREDENTIALS, so every line would print pid=-1.
  // The return value is not checked.
  setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  int got = 0;
  while (got < wanted) {
    const long long left = deadline - NowMs();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    // A timeout or interrupted poll goes back to re-check the deadline.
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    std::uint8_t buffer[korvane::MaxReportDatagram];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec iov{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_DONTWAIT keeps a datagram that poll reported but that is gone from blocking past the
    // deadline.
    const ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) continue;
    long pid = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
        pid = reinterpret_cast<const ucred*>(CMSG_DATA(c))->pid;
    std::optional<korvane::WorkerReport> report = korvane::DecodeReportDatagram(buffer, static_cast<std::size_t>(n));
    // Datagrams that do not decode are skipped and do not count toward COUNT.
    if (!report) continue;
    std::printf("pid=%ld tag=%u text=%s\n", pid, report->dwData, korvane::ReportText(*report).c_str());
    std::fflush(stdout);
    ++got;
  }
  close(fd);
  // Removes the socket file so a later run can bind the same path.
  unlink(path.c_str());
  return 0;
}
