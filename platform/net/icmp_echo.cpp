#include "platform/net/icmp_echo.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <memory>
#include <new>

#include "platform/net/icmp_wire.h"
#include "platform/net/socket_address.h"
#include "platform/process/os_error.h"
#include "platform/process/process_spawn.h"

namespace korvane {
namespace {

using namespace icmp_wire;

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: immune to wall-clock steps

constexpr std::size_t kIcmpHeader = 8;
// Large enough for any IPv4 datagram, so nothing we read is ever cut short.
constexpr std::size_t kReceiveBuffer = 65536;
constexpr std::size_t kSendBuffer = kIcmpHeader + MaxEchoPayload;

// Echo counter of this process; with the process id it keeps the identifier and
// sequence of every raw echo distinct from the others in flight.
std::atomic<std::uint32_t> g_echoCounter{0};

std::int32_t StatusForSendError(int error) { return StatusForLocalError(error); }

std::int32_t StatusForOpenError(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return EchoStatus::NoResources;
    default: return EchoStatus::GeneralFailure;
  }
}

// Both round-trip fields from one reading, so they never disagree; duration_cast
// truncates, which floors a positive time.
void SetRoundTrip(EchoReplyBuffer& record, Clock::time_point start, Clock::time_point end) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(end - start).count();
  us = std::clamp<decltype(us)>(us, 0, std::numeric_limits<std::uint32_t>::max());
  record.RoundTripMicros = static_cast<std::uint32_t>(us);
  record.RoundTripTime = record.RoundTripMicros / 1000;
}

// Waits for the socket until the deadline. Returns poll's revents, or 0 when the
// deadline has passed.
short WaitReadable(int fd, Clock::time_point deadline) {
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) return 0;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now).count();
    // Round up so that we never spin on a zero-millisecond poll just before the deadline.
    int ms = static_cast<int>((ns + 999999) / 1000000);
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, ms);
    if (r > 0) return p.revents;
    if (r < 0 && errno != EINTR) return 0;
  }
}

// Buffers of one echo, taken from the heap once per echo so that deep call stacks
// (worker threads, sanitizers) are never at risk.
struct EchoBuffers {
  std::uint8_t send[kSendBuffer];
  std::uint8_t receive[kReceiveBuffer];
  alignas(cmsghdr) std::uint8_t control[512];
};

void StoreReplyData(EchoReplyBuffer& record, const std::uint8_t* data, std::size_t size) {
  std::size_t n = size < record.Data.size() ? size : record.Data.size();
  if (n) std::memcpy(record.Data.data(), data, n);
  record.DataSize = static_cast<std::uint16_t>(n);
}

// Sends the prepared request; returns 0 or an errno.
int SendRequest(int fd, const std::uint8_t* packet, std::size_t size, const IpAddress& address) {
  sockaddr_storage to{};
  socklen_t length = 0;
  // A zone that names no interface (any more): the link is unknown, nothing can be sent.
  if (!SocketAddressOf(address, to, length)) return ENXIO;
  for (;;) {
    ssize_t n = ::sendto(fd, packet, size, 0, reinterpret_cast<const sockaddr*>(&to), length);
    if (n >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// An address an echo can go to, decided before any socket is opened: no IPv6 unspecified
// address (Linux would take it for the loopback), no IPv4-mapped one (an IPv4 address
// written otherwise, which the dotted rules alone may admit), no zone that names no
// interface.
bool Servable(const IpAddress& address) {
  if (address.IsV4()) return true;
  const auto& b = address.V6Bytes();
  const bool unspecified = std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
  const bool mapped = std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) && b[10] == 0xFF &&
                      b[11] == 0xFF;
  if (unspecified || mapped) return false;
  sockaddr_storage storage{};
  socklen_t length = 0;
  return SocketAddressOf(address, storage, length);
}

// The 16 bytes of an IPv6 socket address.
std::array<std::uint8_t, 16> BytesOf(const in6_addr& a) {
  std::array<std::uint8_t, 16> b{};
  std::memcpy(b.data(), a.s6_addr, 16);
  return b;
}

// Options that hold for every echo on the socket, set once when it is opened.
void PrepareSocket(int fd, bool raw, int family) {
  if (family == AF_INET6) {
    // The sender may fragment a large echo (routers never do in IPv6).
    int pmtu = IPV6_PMTUDISC_DONT;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &pmtu, sizeof pmtu);
    SetReplyOptions(fd, raw, family);
    return;
  }
  // Like an echo without request options elsewhere: no DF bit, so a smaller MTU on the
  // path fragments the echo instead of failing it.
  int pmtu = IP_PMTUDISC_DONT;
  ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);
  SetReplyOptions(fd, raw, family);
  if (raw) return;
  int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
}

// A send that cannot queue its packet must not block past the time-out.
void SetSendTimeout(int fd, std::int32_t timeoutMs) {
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (timeoutMs <= 0) tv = timeval{0, 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void WriteEchoRequest(std::uint8_t* packet, std::uint8_t type, std::uint16_t id, std::uint16_t sequence,
                      const void* payload, std::size_t payloadSize) {
  packet[0] = type;
  packet[1] = 0;
  packet[2] = packet[3] = 0;
  packet[4] = static_cast<std::uint8_t>(id >> 8);
  packet[5] = static_cast<std::uint8_t>(id);
  packet[6] = static_cast<std::uint8_t>(sequence >> 8);
  packet[7] = static_cast<std::uint8_t>(sequence);
  if (payloadSize) std::memcpy(packet + kIcmpHeader, payload, payloadSize);
}

// The echo in flight on a socket: what its answer must match, and when it was sent.
struct InFlight {
  IpAddress target;           // where the echo went
  std::uint32_t address = 0;  // IPv4: its value
  std::optional<std::uint16_t> id;  // datagram: the socket's port, once the kernel bound it
  std::uint16_t sequence = 0;
  Clock::time_point start;
  Clock::time_point deadline;
};

// When the message read at `now` reached the socket: `now` less the time it waited there.
// The round trip itself stays on the monotonic clock.
// The wait is taken from the monotonic clock read right beside the wall-clock reading it
// came from: `now`, read earlier, would count the time since then as waiting, and an
// echo answered within its own send (loopback) would come out at zero.
Clock::time_point ArrivalTime(msghdr& msg, Clock::time_point start, Clock::time_point now) {
  const auto waited = std::chrono::nanoseconds(WaitedInSocketNs(msg));
  const auto beside = Clock::now();
  if (waited.count() < 0 || waited > beside - start) return now;
  return beside - std::chrono::duration_cast<Clock::duration>(waited);
}

// What one read said about the echo in flight.
enum class Heard { Nothing, Answer, Empty };  // Empty: nothing (more) was queued

template <class Address = sockaddr_in>
msghdr MessageInto(EchoBuffers& buf, iovec& iov, Address* from) {
  iov = iovec{buf.receive, sizeof buf.receive};
  msghdr msg{};
  msg.msg_name = from;
  msg.msg_namelen = from ? sizeof *from : 0;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = buf.control;
  msg.msg_controllen = sizeof buf.control;
  return msg;
}

// Reads one queued ICMP error; an answer when it quotes this echo's request.
Heard ReadDatagramError(int fd, EchoBuffers& buf, const InFlight& echo, EchoReplyBuffer& record) {
  iovec iov;
  msghdr msg = MessageInto<sockaddr_in>(buf, iov, nullptr);
  ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  const auto now = Clock::now();
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Empty : Heard::Nothing;
  const sock_extended_err* ee = nullptr;
  int ttl = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP) continue;
    if (c->cmsg_type == IP_RECVERR) ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
    if (c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
  }
  if (!ee || ee->ee_origin != SO_EE_ORIGIN_ICMP) return Heard::Nothing;  // local notes
  // What the error quotes is our request; make sure it is this one.
  if (n >= static_cast<ssize_t>(kIcmpHeader) &&
      (buf.receive[0] != ICMP_ECHO || Read16(buf.receive + 6) != echo.sequence))
    return Heard::Nothing;
  sockaddr_in offender{};
  std::memcpy(&offender, SO_EE_OFFENDER(ee), sizeof offender);
  record.Address = offender.sin_family == AF_INET ? ntohl(offender.sin_addr.s_addr) : 0;
  record.Status = StatusForIcmpError(ee->ee_type, ee->ee_code);
  record.Icmp = ee->ee_type * 256 + ee->ee_code;
  SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
  if (ttl >= 0) record.Ttl = static_cast<std::uint8_t>(ttl);
  return Heard::Answer;
}

// Reads one reply; an answer when it comes from the destination with this echo's
// identifier (when known) and sequence. A socket error pending from an ICMP error is
// returned (and cleared) by this read; the error itself waits in the error queue.
Heard ReadDatagramReply(int fd, EchoBuffers& buf, const InFlight& echo, EchoReplyBuffer& record) {
  sockaddr_in from{};
  iovec iov;
  msghdr msg = MessageInto(buf, iov, &from);
  ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  const auto now = Clock::now();
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Empty : Heard::Nothing;
  if (n < static_cast<ssize_t>(kIcmpHeader) || (msg.msg_flags & MSG_TRUNC)) return Heard::Nothing;
  if (from.sin_family != AF_INET || ntohl(from.sin_addr.s_addr) != echo.address) return Heard::Nothing;
  if (buf.receive[0] != ICMP_ECHOREPLY || buf.receive[1] != 0 || Read16(buf.receive + 6) != echo.sequence)
    return Heard::Nothing;
  if (echo.id && Read16(buf.receive + 4) != *echo.id) return Heard::Nothing;
  int ttl = -1, tos = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP) continue;
    if (c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    if (c->cmsg_type == IP_TOS) tos = *CMSG_DATA(c);
  }
  record.Address = echo.address;
  record.Status = EchoStatus::Success;
  record.Icmp = -1;
  SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
  if (ttl >= 0) record.Ttl = static_cast<std::uint8_t>(ttl);
  if (tos >= 0) record.Tos = static_cast<std::uint8_t>(tos);
  StoreReplyData(record, buf.receive + kIcmpHeader, static_cast<std::size_t>(n) - kIcmpHeader);
  return Heard::Answer;
}

// Reads one message from a raw socket. It sees every ICMP message of the host, so it
// takes one only when it answers this very echo: a reply from the destination with our
// identifier and sequence, or an error that quotes our request.
Heard ReadRaw(int fd, EchoBuffers& buf, const InFlight& echo, EchoReplyBuffer& record) {
  iovec iov;
  msghdr msg = MessageInto<sockaddr_in>(buf, iov, nullptr);
  ssize_t got = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  const auto now = Clock::now();
  // A pending socket error is returned (and cleared) by a read; what is queued follows.
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Empty : Heard::Nothing;
  if (got < 20) return Heard::Nothing;
  const std::uint8_t* ip = buf.receive;
  std::size_t size = static_cast<std::size_t>(got);
  std::size_t ihl = std::size_t{ip[0] & 0x0Fu} * 4;
  std::size_t total = Read16(ip + 2);
  if ((ip[0] >> 4) != 4 || ihl < 20 || total < ihl + kIcmpHeader || total > size) return Heard::Nothing;
  const std::uint8_t* icmp = ip + ihl;
  std::size_t icmpSize = total - ihl;
  if (InternetChecksum(icmp, icmpSize) != 0) return Heard::Nothing;  // damaged on the way
  const std::uint32_t source = Read32(ip + 12);
  const std::uint16_t id = echo.id.value_or(0);

  if (icmp[0] == ICMP_ECHOREPLY) {
    if (icmp[1] != 0 || source != echo.address || Read16(icmp + 4) != id || Read16(icmp + 6) != echo.sequence)
      return Heard::Nothing;
    record.Address = source;
    record.Status = EchoStatus::Success;
    record.Icmp = -1;
    SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
    record.Ttl = ip[8];
    record.Tos = ip[1];
    StoreReplyData(record, icmp + kIcmpHeader, icmpSize - kIcmpHeader);
    return Heard::Answer;
  }

  // An error quotes the IP header and at least 8 bytes of the packet that caused it.
  const std::uint8_t* inner = icmp + kIcmpHeader;
  std::size_t innerSize = icmpSize - kIcmpHeader;
  if (innerSize < 20 || (inner[0] >> 4) != 4) return Heard::Nothing;
  std::size_t innerIhl = std::size_t{inner[0] & 0x0Fu} * 4;
  if (innerIhl < 20 || innerSize < innerIhl + kIcmpHeader) return Heard::Nothing;
  if (inner[9] != IPPROTO_ICMP || Read32(inner + 16) != echo.address) return Heard::Nothing;
  if ((Read16(inner + 6) & 0x1FFF) != 0) return Heard::Nothing;  // a later fragment quotes no ICMP header
  const std::uint8_t* quoted = inner + innerIhl;
  if (quoted[0] != ICMP_ECHO || Read16(quoted + 4) != id || Read16(quoted + 6) != echo.sequence)
    return Heard::Nothing;
  record.Address = source;
  record.Status = StatusForIcmpError(icmp[0], icmp[1]);
  record.Icmp = icmp[0] * 256 + icmp[1];
  SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
  record.Ttl = ip[8];
  record.Tos = ip[1];
  return Heard::Answer;
}

// ---------------------------------------------------------------------------------------
// ICMPv6. Both kinds of socket hand over the ICMPv6 message without the IPv6 header; the
// hop limit comes as ancillary data (IPV6_RECVHOPLIMIT) and takes the TTL's place. The
// kernel computes the checksum on both.

constexpr std::uint8_t kEcho6Request = 128;
constexpr std::uint8_t kEcho6Reply = 129;
constexpr std::size_t kIpv6Header = 40;

int HopLimitOf(msghdr& msg) {
  int hops = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_HOPLIMIT) std::memcpy(&hops, CMSG_DATA(c), sizeof hops);
  return hops;
}

// A reply from the destination with this echo's sequence (and identifier when known).
bool IsOurReply6(const std::uint8_t* icmp, std::size_t size, const sockaddr_in6& from, const InFlight& echo) {
  if (size < kIcmpHeader || from.sin6_family != AF_INET6) return false;
  if (BytesOf(from.sin6_addr) != echo.target.V6Bytes()) return false;
  if (icmp[0] != kEcho6Reply || icmp[1] != 0 || Read16(icmp + 6) != echo.sequence) return false;
  return !echo.id || Read16(icmp + 4) == *echo.id;
}

void TakeReply6(EchoReplyBuffer& record, msghdr& msg, const InFlight& echo, Clock::time_point now,
                const std::uint8_t* icmp, std::size_t size) {
  record.Address = 0;
  record.Status = EchoStatus::Success;
  record.Icmp = -1;
  SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
  if (const int hops = HopLimitOf(msg); hops >= 0) record.Ttl = static_cast<std::uint8_t>(hops);
  record.Tos = 0;
  StoreReplyData(record, icmp + kIcmpHeader, size - kIcmpHeader);
}

Heard ReadDatagramReply6(int fd, EchoBuffers& buf, const InFlight& echo, EchoReplyBuffer& record) {
  sockaddr_in6 from{};
  iovec iov;
  msghdr msg = MessageInto(buf, iov, &from);
  ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  const auto now = Clock::now();
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Empty : Heard::Nothing;
  if (msg.msg_flags & MSG_TRUNC) return Heard::Nothing;
  if (!IsOurReply6(buf.receive, static_cast<std::size_t>(n), from, echo)) return Heard::Nothing;
  TakeReply6(record, msg, echo, now, buf.receive, static_cast<std::size_t>(n));
  return Heard::Answer;
}

Heard ReadDatagramError6(int fd, EchoBuffers& buf, const InFlight& echo, EchoReplyBuffer& record) {
  iovec iov;
  msghdr msg = MessageInto<sockaddr_in6>(buf, iov, nullptr);
  ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  const auto now = Clock::now();
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Empty : Heard::Nothing;
  const sock_extended_err* ee = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)
      ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
  if (!ee || ee->ee_origin != SO_EE_ORIGIN_ICMP6) return Heard::Nothing;
  // What the error quotes is our request; make sure it is this one.
  if (n >= static_cast<ssize_t>(kIcmpHeader) &&
      (buf.receive[0] != kEcho6Request || Read16(buf.receive + 6) != echo.sequence))
    return Heard::Nothing;
  record.Address = 0;
  record.Status = StatusForIcmp6Error(ee->ee_type, ee->ee_code);
  record.Icmp = ee->ee_type * 256 + ee->ee_code;
  SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
  if (const int hops = HopLimitOf(msg); hops >= 0) record.Ttl = static_cast<std::uint8_t>(hops);
  return Heard::Answer;
}

// A raw ICMPv6 socket sees every echo reply and error of the host (its filter lets only
// those through); it takes one only when it answers this very echo.
Heard ReadRaw6(int fd, EchoBuffers& buf, const InFlight& echo, EchoReplyBuffer& record) {
  sockaddr_in6 from{};
  iovec iov;
  msghdr msg = MessageInto(buf, iov, &from);
  ssize_t got = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  const auto now = Clock::now();
  if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Empty : Heard::Nothing;
  const std::uint8_t* icmp = buf.receive;
  const auto size = static_cast<std::size_t>(got);
  if (size < kIcmpHeader || (msg.msg_flags & MSG_TRUNC)) return Heard::Nothing;
  if (icmp[0] == kEcho6Reply) {
    if (!IsOurReply6(icmp, size, from, echo)) return Heard::Nothing;
    TakeReply6(record, msg, echo, now, icmp, size);
    return Heard::Answer;
  }
  // An error (types 1-4) quotes as much of the packet that caused it as fits: the IPv6
  // header, then our echo request right after it (no extension headers of ours).
  if (icmp[0] < 1 || icmp[0] > 4 || size < kIcmpHeader + kIpv6Header + kIcmpHeader) return Heard::Nothing;
  const std::uint8_t* inner = icmp + kIcmpHeader;
  if ((inner[0] >> 4) != 6 || inner[6] != IPPROTO_ICMPV6) return Heard::Nothing;
  if (!std::equal(inner + 24, inner + 40, echo.target.V6Bytes().begin())) return Heard::Nothing;
  const std::uint8_t* quoted = inner + kIpv6Header;
  if (quoted[0] != kEcho6Request || Read16(quoted + 4) != echo.id.value_or(0) || Read16(quoted + 6) != echo.sequence)
    return Heard::Nothing;
  record.Address = 0;
  record.Status = StatusForIcmp6Error(icmp[0], icmp[1]);
  record.Icmp = icmp[0] * 256 + icmp[1];
  SetRoundTrip(record, echo.start, ArrivalTime(msg, echo.start, now));
  if (const int hops = HopLimitOf(msg); hops >= 0) record.Ttl = static_cast<std::uint8_t>(hops);
  return Heard::Answer;
}

// Messages read at most per wake-up, so a flood of other hosts' ICMP seen by a raw
// socket cannot hold the caller; what is left wakes it again.
constexpr int kReadsPerWake = 256;

}  // namespace

// The socket of one probe with what its echoes keep between them. Stale messages that
// reach it between echoes (late replies, other pings seen by a raw socket) are read and
// skipped by the next echo, which takes only its own answer.
struct IcmpChannel {
  explicit IcmpChannel(IcmpSocketKind k) : kind(k) {}
  ~IcmpChannel() {
    if (fd >= 0) CloseIcmpSocket(fd);
  }
  IcmpChannel(const IcmpChannel&) = delete;
  IcmpChannel& operator=(const IcmpChannel&) = delete;

  // Sends the echo. True when it is out and its answer is awaited; false when it ended
  // at once (refused, no socket, a send error), with its status in `record`.
  bool Begin(const IpAddress& address, const void* payload, std::size_t payloadSize, std::int32_t timeoutMs,
             EchoReplyBuffer& record) {
    const int wanted = address.IsV4() ? AF_INET : AF_INET6;
    record.Icmp = -1;  // set again only by an ICMP error that answers this echo
    if (!Servable(address)) return Ended(record, EchoStatus::BadAddress);
    if (payloadSize > MaxEchoPayload) return Ended(record, EchoStatus::PacketTooBig);
    if (payloadSize > 0 && payload == nullptr) return Ended(record, EchoStatus::GeneralFailure);
    if (fd >= 0 && family != wanted) {
      // The target changed family: the socket of the other one is of no use.
      CloseIcmpSocket(fd);
      fd = -1;
      datagramId.reset();
    }
    if (fd < 0) {
      // Opened at the first echo, and again after a failed open: the sysctl or the
      // capability may have changed since.
      int error = 0;
      fd = OpenIcmpSocket(kind, SOCK_CLOEXEC, raw, error, wanted);
      if (fd < 0) return Ended(record, StatusForOpenError(error));
      family = wanted;
      PrepareSocket(fd, raw, family);
      pid = static_cast<std::uint32_t>(::getpid());
    }
    if (!buffers) {
      buffers.reset(new (std::nothrow) EchoBuffers);
      if (!buffers) return Ended(record, EchoStatus::NoResources);
    }
    if (timeoutMs != sendTimeoutMs) {
      SetSendTimeout(fd, timeoutMs);
      sendTimeoutMs = timeoutMs;
    }

    const std::uint32_t n0 = g_echoCounter.fetch_add(1, std::memory_order_relaxed);
    echo.target = address;
    echo.address = address.IsV4() ? address.V4Value() : 0;
    echo.sequence = static_cast<std::uint16_t>(n0);
    const std::uint8_t type = family == AF_INET6 ? kEcho6Request : static_cast<std::uint8_t>(ICMP_ECHO);
    if (raw) {
      echo.id = static_cast<std::uint16_t>((pid ^ (pid >> 16)) ^ ((n0 >> 16) * 0x9E37u));
      WriteEchoRequest(buffers->send, type, *echo.id, echo.sequence, payload, payloadSize);
      // The kernel sums an ICMPv6 message itself (it covers the IPv6 addresses).
      if (family == AF_INET) {
        std::uint16_t sum = InternetChecksum(buffers->send, kIcmpHeader + payloadSize);
        buffers->send[2] = static_cast<std::uint8_t>(sum >> 8);
        buffers->send[3] = static_cast<std::uint8_t>(sum);
      }
    } else {
      // The kernel sets the identifier (the socket's port) and the checksum, and hands
      // this socket only replies that carry its identifier.
      echo.id = datagramId;
      WriteEchoRequest(buffers->send, type, 0, echo.sequence, payload, payloadSize);
    }
    echo.start = Clock::now();
    echo.deadline = echo.start + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    int err = SendRequest(fd, buffers->send, kIcmpHeader + payloadSize, address);
    if (PendingFromIcmp(err)) {
      // The socket hands an ICMP error that came after an earlier echo had ended to the
      // next send, which then fails without sending; that error is cleared by now. A
      // send that fails again fails for a reason of its own.
      echo.start = Clock::now();
      echo.deadline = echo.start + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
      err = SendRequest(fd, buffers->send, kIcmpHeader + payloadSize, address);
    }
    if (err == ENXIO) return Ended(record, EchoStatus::BadAddress);  // its interface went meanwhile
    if (err) return Ended(record, StatusForSendError(err));
    if (!raw && !datagramId) {
      // The port is bound at the first send and kept while the socket lives.
      sockaddr_storage self{};
      socklen_t selfLen = sizeof self;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) == 0)
        datagramId = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&self)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&self)->sin_port);
      echo.id = datagramId;
    }
    return true;
  }

  Heard ReadOne(EchoReplyBuffer& record) {
    if (family == AF_INET6)
      return raw ? ReadRaw6(fd, *buffers, echo, record) : ReadDatagramReply6(fd, *buffers, echo, record);
    return raw ? ReadRaw(fd, *buffers, echo, record) : ReadDatagramReply(fd, *buffers, echo, record);
  }

  Heard ReadError(EchoReplyBuffer& record) {
    return family == AF_INET6 ? ReadDatagramError6(fd, *buffers, echo, record)
                              : ReadDatagramError(fd, *buffers, echo, record);
  }

  // Reads what the socket holds; true when the echo's answer was among it.
  bool ReadQueued(EchoReplyBuffer& record) {
    for (int i = 0; i < kReadsPerWake; ++i) {
      Heard heard = ReadOne(record);
      // The datagram socket keeps ICMP errors in a queue of their own.
      if (heard == Heard::Empty && !raw) heard = ReadError(record);
      if (heard == Heard::Answer) return true;
      if (heard == Heard::Empty) return false;
    }
    return false;
  }

  // One read right after the send: a reply that is already there (the loopback answers
  // within the send itself) needs no wait in the event loop. Anything else queued is
  // read as ReadQueued reads it.
  bool ReadIfQueued(EchoReplyBuffer& record) {
    Heard heard = ReadOne(record);
    if (heard == Heard::Answer) return true;
    if (heard == Heard::Empty) return false;
    return ReadQueued(record);
  }

  // Milliseconds left before the echo's time-out (rounded up), 0 once it has passed.
  std::int32_t MillisecondsLeft() const {
    auto now = Clock::now();
    if (now >= echo.deadline) return 0;
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(echo.deadline - now).count();
    return static_cast<std::int32_t>((ns + 999999) / 1000000);
  }

  std::int32_t Echo(const IpAddress& address, const void* payload, std::size_t payloadSize,
                    std::int32_t timeoutMs, EchoReplyBuffer& record) {
    if (!Begin(address, payload, payloadSize, timeoutMs, record)) return record.Status;
    while (WaitReadable(fd, echo.deadline) != 0)
      if (ReadQueued(record)) return record.Status;
    record.Status = EchoStatus::TimedOut;
    return record.Status;
  }

  static bool Ended(EchoReplyBuffer& record, std::int32_t status) {
    record.Status = status;
    return false;
  }

  IcmpSocketKind kind;
  int fd = -1;
  int family = AF_INET;  // of the open socket
  bool raw = false;
  std::uint32_t pid = 0;
  std::int32_t sendTimeoutMs = -1;
  std::optional<std::uint16_t> datagramId;
  std::unique_ptr<EchoBuffers> buffers;
  InFlight echo;
};

std::int32_t SendIcmpEcho(const IpAddress& address, const void* payload, std::size_t payloadSize,
                          std::int32_t timeoutMs, EchoReplyBuffer& record, IcmpSocketKind kind) {
  IcmpChannel channel(kind);
  return channel.Echo(address, payload, payloadSize, timeoutMs, record);
}

namespace {
std::string ExecutablePath() {
  const std::string path = RunningProgramPath();
  return path.empty() ? "<program>" : path;
}
}  // namespace

std::string ChildIcmpUnavailableReason() {
  for (const int type : {SOCK_DGRAM, SOCK_RAW}) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) {
      ::close(fd);
      return {};
    }
  }
  return "The scan workers cannot send ICMP echoes: they run without Korvane's capability, "
         "and unprivileged ICMP sockets are off. Use the fast sweep (Options, or korvane-cli "
         "scan --sweep), which sends from Korvane itself; or allow unprivileged ping with "
         "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"; or run Korvane as root.";
}

std::string IcmpUnavailableReason(IcmpSocketKind kind) {
  // Asked afresh each time: the sysctl or the capability may change while we run.
  bool raw = false;
  int error = 0;
  int fd = OpenIcmpSocket(kind, SOCK_CLOEXEC, raw, error);
  if (fd >= 0) {
    CloseIcmpSocket(fd);
    return {};
  }
  const bool permission = error == EACCES || error == EPERM;
  if (!permission) {
    const char* what = kind == IcmpSocketKind::Datagram ? "an unprivileged ICMP socket"
                       : kind == IcmpSocketKind::Raw    ? "a raw ICMP socket"
                                                        : "an ICMP socket";
    return std::string("Korvane cannot open ") + what + ": " + SystemErrorText(error) + ".";
  }
  const std::string setcap = "give it CAP_NET_RAW (sudo setcap cap_net_raw+ep " + ExecutablePath() + ")";
  const std::string sysctl = "sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"";
  switch (kind) {
    case IcmpSocketKind::Datagram:
      return "Korvane cannot open an unprivileged ICMP socket: allow unprivileged ping with " + sysctl + ".";
    case IcmpSocketKind::Raw:
      return "Korvane cannot open a raw ICMP socket: run it as root or " + setcap + ".";
    case IcmpSocketKind::Auto:
    default:
      return "Korvane cannot open an ICMP socket: run it as root, " + setcap +
             ", or allow unprivileged ping with " + sysctl + ".";
  }
}

std::int32_t IcmpEchoProbe::SendEcho(const IpAddress& address, const std::string& payload, std::int32_t timeoutMs,
                                     EchoReplyBuffer& record) {
  return channel_->Echo(address, payload.data(), payload.size(), timeoutMs, record);
}

bool IcmpEchoProbe::BeginEcho(const IpAddress& address, const std::string& payload, std::int32_t timeoutMs,
                              EchoReplyBuffer& record) {
  if (!channel_->Begin(address, payload.data(), payload.size(), timeoutMs, record)) return false;
  return !channel_->ReadIfQueued(record);
}

int IcmpEchoProbe::SocketToWatch() const { return channel_->fd; }

bool IcmpEchoProbe::ReadEcho(EchoReplyBuffer& record) { return channel_->ReadQueued(record); }

std::int32_t IcmpEchoProbe::ExpireEcho(EchoReplyBuffer& record) {
  if (std::int32_t left = channel_->MillisecondsLeft(); left > 0) return left;
  record.Status = EchoStatus::TimedOut;
  return 0;
}

IcmpEchoProbe::IcmpEchoProbe(IcmpSocketKind kind) : kind_(kind), channel_(std::make_unique<IcmpChannel>(kind)) {}

IcmpEchoProbe::~IcmpEchoProbe() = default;

}  // namespace korvane
