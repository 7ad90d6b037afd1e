/*
 * Runs one rtnetlink dump on a fresh socket and hands each datagram of the answer to the caller's
 * parser. A request header with NLM_F_DUMP and a new sequence number goes to the kernel; datagrams
 * are then read one at a time, each peeked for its size first so the buffer can grow to hold it
 * whole. The parser gets the request's sequence to skip unrelated messages and says when the dump
 * is done; a five-second deadline and a datagram count bound the loop.
 */
#include "platform/net/netlink_dump.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

constexpr int kDumpWaitMs = 5000;              // the kernel answers a dump at once; this is a guard
constexpr std::size_t kMaxDatagram = 1 << 20;  // far beyond the kernel's dump datagrams (a page or 32 KiB)

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::uint32_t NextSequence() {
  // Seeded from the monotonic clock; the atomic increment gives concurrent dumps different
  // sequences, wrapping at 2^32.
  static std::atomic<std::uint32_t> sequence{static_cast<std::uint32_t>(NowMs())};
  return ++sequence;
}

}  // namespace

Status RunNetlinkDump(std::uint16_t type, std::span<const std::uint8_t> body, const std::string& what,
                      const std::function<Result<DumpProgress>(std::span<const std::uint8_t>, std::uint32_t)>& parse,
                      std::size_t maxDatagrams, bool& interrupted) {
  const std::string failure = "cannot read " + what;
  Fd sock{::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)};
  if (sock.fd < 0) return SystemFailure("cannot open a netlink socket", errno);

  // Whole 32-bit words, rounded up, so the header is aligned: a 12-byte body needs NLMSG_LENGTH
  // 28, which is 7 words.
  std::vector<std::uint32_t> request((NLMSG_LENGTH(body.size()) + 3) / 4);
  auto* header = reinterpret_cast<nlmsghdr*>(request.data());
  const std::uint32_t sequence = NextSequence();
  header->nlmsg_len = NLMSG_LENGTH(body.size());
  header->nlmsg_type = type;
  header->nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  header->nlmsg_seq = sequence;
  if (!body.empty()) std::memcpy(NLMSG_DATA(header), body.data(), body.size());
  // A zero nl_pid addresses the kernel.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(sock.fd, header, header->nlmsg_len, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0)
    return SystemFailure("cannot ask for " + what, errno);

  // 32-bit words, so that the headers read in place are aligned.
  std::vector<std::uint32_t> buffer(8192);
  const long long deadline = NowMs() + kDumpWaitMs;
  // Every datagram of a dump holds at least one message; the deadline bounds the rest.
  for (std::size_t datagrams = 0; datagrams <= maxDatagrams + 16; ++datagrams) {
    const long long wait = deadline - NowMs();
    if (wait <= 0) break;
    pollfd p{sock.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) return SystemFailure(failure, errno);
    // A time-out (0) leads to the next pass, which finds no time left and leaves.
    if (ready <= 0) continue;
    // The datagram's size first, so that none is cut.
    const ssize_t size = ::recv(sock.fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (size < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return SystemFailure(failure, errno);
    }
    // Bounds the buffer's growth to 1 MiB before resizing.
    if (static_cast<std::size_t>(size) > kMaxDatagram) return Fail(failure + ": a message is too large");
    const std::size_t words = (static_cast<std::size_t>(size) + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
    if (buffer.size() < words) buffer.resize(words);
    sockaddr_nl from{};
    iovec io{buffer.data(), buffer.size() * sizeof(std::uint32_t)};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    const ssize_t got = ::recvmsg(sock.fd, &message, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return SystemFailure(failure, errno);
    }
    if (message.msg_flags & MSG_TRUNC) return Fail(failure + ": a message was cut");
    // Datagrams from any other sender are skipped without being parsed.
    if (from.nl_pid != 0) continue;  // only the kernel answers a dump
    const Result<DumpProgress> part =
        parse(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(got)), sequence);
    if (!part) return Fail(part.error());
    // Only ever set here, never cleared, so the caller starts it false.
    interrupted = interrupted || part->Interrupted;
    if (part->Done) return Ok();
  }
  // Reached when the deadline passed or the count ran out before a Done.
  return Fail(failure + ": the kernel did not finish its answer");
}

}  // namespace korvane
