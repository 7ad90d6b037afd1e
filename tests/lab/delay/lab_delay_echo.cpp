// lab-delay-echo: answers ICMP echo requests from user space after a set delay, one
// delay per local address, so the lab can give a path a known round-trip time.
//
//   lab-delay-echo --for SECONDS ADDRESS=DELAY_MS...
//
// Runs in a namespace whose kernel does not answer echoes itself
// (net.ipv4.icmp_echo_ignore_all=1). Each ADDRESS gets a raw ICMP socket bound to it, so
// it sees only echoes to that address and its replies leave from it. A reply is due
// DELAY_MS after the request came in; due replies wait in one queue ordered by time and
// the loop sleeps only until the earliest, so many echoes can be pending at once and each
// still leaves on time. Prints "ready" once every socket is open, and on exit one line:
// answered=<n> dropped=<n> late_max_us=<worst delay past due>. Ends after SECONDS, or
// at SIGTERM / SIGINT.
#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <csignal>
#include <queue>
#include <string>
#include <vector>

namespace {

using Nanos = std::int64_t;

Nanos Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Nanos>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Responder {
  in_addr address{};
  Nanos delay = 0;
  int fd = -1;
};

struct PendingReply {
  Nanos due = 0;
  std::size_t responder = 0;
  sockaddr_in to{};
  std::vector<std::uint8_t> icmp;  // the whole echo reply, checksum set
  bool operator>(const PendingReply& other) const { return due > other.due; }
};

// More would mean the peers send far faster than this lab does; beyond it echoes go
// unanswered instead of growing the queue without bound.
constexpr std::size_t kMaxPending = 4096;

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

std::uint16_t Checksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<std::uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

int Usage() {
  std::fputs("usage: lab-delay-echo --for SECONDS ADDRESS=DELAY_MS...\n", stderr);
  return 2;
}

bool ParseWhole(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end || v < low || v > high) return false;
  out = v;
  return true;
}

bool OpenResponder(Responder& r) {
  r.fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (r.fd < 0) return false;
  // Only echo requests reach this socket.
  icmp_filter filter{};
  filter.data = ~(1U << ICMP_ECHO);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = r.address;
  return setsockopt(r.fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) == 0 &&
         bind(r.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

// Reads every waiting datagram of one socket and queues the replies.
void ReadRequests(std::vector<Responder>& responders, std::size_t index,
                  std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<>>& queue,
                  long& dropped) {
  Responder& r = responders[index];
  static std::vector<std::uint8_t> packet(65536);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(r.fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 0) return;  // EAGAIN: nothing more for now
    const Nanos arrived = Now();
    const std::size_t size = static_cast<std::size_t>(got);
    if (size < sizeof(iphdr)) continue;
    const auto* ip = reinterpret_cast<const iphdr*>(packet.data());
    const std::size_t header = static_cast<std::size_t>(ip->ihl) * 4;
    if (header < sizeof(iphdr) || size < header + 8 || ip->daddr != r.address.s_addr) continue;
    const std::uint8_t* icmp = packet.data() + header;
    const std::size_t icmpSize = size - header;
    if (icmp[0] != ICMP_ECHO || icmp[1] != 0 || Checksum(icmp, icmpSize) != 0) continue;
    if (queue.size() >= kMaxPending) {
      ++dropped;
      continue;
    }
    PendingReply reply;
    reply.due = arrived + r.delay;
    reply.responder = index;
    reply.to = from;
    reply.icmp.assign(icmp, icmp + icmpSize);
    reply.icmp[0] = ICMP_ECHOREPLY;
    reply.icmp[2] = reply.icmp[3] = 0;
    const std::uint16_t sum = Checksum(reply.icmp.data(), reply.icmp.size());
    reply.icmp[2] = static_cast<std::uint8_t>(sum >> 8);
    reply.icmp[3] = static_cast<std::uint8_t>(sum & 0xff);
    queue.push(std::move(reply));
  }
}

}  // namespace

int main(int argc, char** argv) {
  long seconds = 0;
  std::vector<Responder> responders;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--for" && i + 1 < argc) {
      if (!ParseWhole(argv[++i], 1, 3600, seconds)) return Usage();
      continue;
    }
    const std::size_t eq = a.find('=');
    long ms = 0;
    Responder r;
    if (eq == std::string::npos || inet_pton(AF_INET, a.substr(0, eq).c_str(), &r.address) != 1 ||
        !ParseWhole(a.substr(eq + 1), 0, 60000, ms))
      return Usage();
    r.delay = static_cast<Nanos>(ms) * 1000000;
    responders.push_back(r);
  }
  if (seconds == 0 || responders.empty()) return Usage();

  // SIGTERM / SIGINT end the run early, still with the closing line.
  struct sigaction stop {};
  stop.sa_handler = RequestStop;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  // Wake-ups as close to the due time as the kernel can make them.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  std::vector<pollfd> fds;
  for (Responder& r : responders) {
    if (!OpenResponder(r)) {
      std::fprintf(stderr, "lab-delay-echo: socket for %s: %s\n", inet_ntoa(r.address), std::strerror(errno));
      return 1;
    }
    fds.push_back({r.fd, POLLIN, 0});
  }
  std::puts("ready");
  std::fflush(stdout);

  std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<>> queue;
  long answered = 0, dropped = 0;
  Nanos lateMax = 0;
  const Nanos end = Now() + static_cast<Nanos>(seconds) * 1000000000;
  for (;;) {
    Nanos now = Now();
    while (!queue.empty() && queue.top().due <= now) {
      const PendingReply& reply = queue.top();
      const Responder& r = responders[reply.responder];
      if (sendto(r.fd, reply.icmp.data(), reply.icmp.size(), 0, reinterpret_cast<const sockaddr*>(&reply.to),
                 sizeof reply.to) == static_cast<ssize_t>(reply.icmp.size())) {
        ++answered;
        if (now - reply.due > lateMax) lateMax = now - reply.due;
      } else {
        ++dropped;
      }
      queue.pop();
      now = Now();
    }
    if (now >= end || stopRequested) break;
    const Nanos wake = queue.empty() || queue.top().due > end ? end : queue.top().due;
    const timespec wait{static_cast<time_t>((wake - now) / 1000000000), static_cast<long>((wake - now) % 1000000000)};
    if (ppoll(fds.data(), fds.size(), &wait, nullptr) < 0 && errno != EINTR) {
      std::perror("lab-delay-echo: ppoll");
      return 1;
    }
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & POLLIN) ReadRequests(responders, i, queue, dropped);
  }
  std::printf("answered=%ld dropped=%ld late_max_us=%lld\n", answered, dropped,
              static_cast<long long>(lateMax / 1000));
  return 0;
}
