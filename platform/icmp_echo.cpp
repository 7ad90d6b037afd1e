#include "platform/icmp_echo.h"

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
#include <limits>
#include <optional>
#include <memory>
#include <new>

#include "core/address_rules.h"
#include "platform/os_error.h"
#include "platform/process_spawn.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: immune to wall-clock steps

constexpr std::size_t kIcmpHeader = 8;
// Large enough for any IPv4 datagram, so nothing we read is ever cut short.
constexpr std::size_t kReceiveBuffer = 65536;
constexpr std::size_t kSendBuffer = kIcmpHeader + MaxEchoPayload;

// Echo counter of this process; with the process id it keeps the identifier and
// sequence of every raw echo distinct from the others in flight.
std::atomic<std::uint32_t> g_echoCounter{0};

// Closes the socket on every way out of an echo.
class SocketFd {
 public:
  explicit SocketFd(int fd) : fd_(fd) {}
  ~SocketFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenDatagram() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); }
int OpenRaw() { return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); }

// Opens a socket of the requested kind. `raw` tells which kind it is; on failure
// `error` holds the errno of the last attempt.
int OpenIcmpSocket(IcmpSocketKind kind, bool& raw, int& error) {
  error = 0;
  if (kind != IcmpSocketKind::Raw) {
    int fd = OpenDatagram();
    if (fd >= 0) {
      raw = false;
      return fd;
    }
    error = errno;
    if (kind == IcmpSocketKind::Datagram) return -1;
  }
  int fd = OpenRaw();
  if (fd >= 0) {
    raw = true;
    return fd;
  }
  error = errno;
  return -1;
}

std::int32_t StatusForSendError(int error) {
  switch (error) {
    case ENETUNREACH: return EchoStatus::DestNetUnreachable;
    case EHOSTUNREACH: return EchoStatus::DestHostUnreachable;
    case EMSGSIZE: return EchoStatus::PacketTooBig;
    case ENOBUFS:
    case ENOMEM:
    case EAGAIN:  // the send buffer stayed full for the whole time-out
      return EchoStatus::NoResources;
    default: return EchoStatus::GeneralFailure;
  }
}

std::int32_t StatusForOpenError(int error) {
  switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return EchoStatus::NoResources;
    default: return EchoStatus::GeneralFailure;
  }
}

std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (std::uint32_t{data[i]} << 8) | data[i + 1];
  if (size & 1) sum += std::uint32_t{data[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t Read32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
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
int SendRequest(int fd, const std::uint8_t* packet, std::size_t size, std::uint32_t address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address);
  for (;;) {
    ssize_t n = ::sendto(fd, packet, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

void PrepareSocket(int fd, std::int32_t timeoutMs) {
  // Like an echo without request options elsewhere: no DF bit, so a smaller MTU on the
  // path fragments the echo instead of failing it.
  int pmtu = IP_PMTUDISC_DONT;
  ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);
  // A send that cannot queue its packet must not block past the time-out.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  if (timeoutMs <= 0) tv = timeval{0, 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void WriteEchoRequest(std::uint8_t* packet, std::uint16_t id, std::uint16_t sequence,
                      const void* payload, std::size_t payloadSize) {
  packet[0] = ICMP_ECHO;
  packet[1] = 0;
  packet[2] = packet[3] = 0;
  packet[4] = static_cast<std::uint8_t>(id >> 8);
  packet[5] = static_cast<std::uint8_t>(id);
  packet[6] = static_cast<std::uint8_t>(sequence >> 8);
  packet[7] = static_cast<std::uint8_t>(sequence);
  if (payloadSize) std::memcpy(packet + kIcmpHeader, payload, payloadSize);
}

// What one datagram-socket message said about the echo in flight.
enum class Heard { Nothing, Answer };

// Reads one queued ICMP error; an answer when it quotes this echo's request.
Heard ReadDatagramError(int fd, msghdr& msg, EchoBuffers& buf, std::uint16_t sequence,
                        Clock::time_point start, EchoReplyBuffer& record) {
  ssize_t n = ::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
  const auto now = Clock::now();
  if (n < 0) {
    // Nothing queued but the socket still flags an error: clear it, or poll would
    // keep waking us until the deadline.
    int pending = 0;
    socklen_t len = sizeof pending;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &len);
    return Heard::Nothing;
  }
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
      (buf.receive[0] != ICMP_ECHO || Read16(buf.receive + 6) != sequence))
    return Heard::Nothing;
  sockaddr_in offender{};
  std::memcpy(&offender, SO_EE_OFFENDER(ee), sizeof offender);
  record.Address = offender.sin_family == AF_INET ? ntohl(offender.sin_addr.s_addr) : 0;
  record.Status = StatusForIcmpError(ee->ee_type, ee->ee_code);
  SetRoundTrip(record, start, now);
  if (ttl >= 0) record.Ttl = static_cast<std::uint8_t>(ttl);
  return Heard::Answer;
}

// Reads one reply; an answer when it comes from the destination with this echo's
// identifier (when known) and sequence.
Heard ReadDatagramReply(int fd, msghdr& msg, const sockaddr_in& from, EchoBuffers& buf,
                        std::uint32_t address, std::optional<std::uint16_t> id,
                        std::uint16_t sequence, Clock::time_point start, EchoReplyBuffer& record) {
  ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT);
  const auto now = Clock::now();
  if (n < static_cast<ssize_t>(kIcmpHeader) || (msg.msg_flags & MSG_TRUNC)) return Heard::Nothing;
  if (from.sin_family != AF_INET || ntohl(from.sin_addr.s_addr) != address) return Heard::Nothing;
  if (buf.receive[0] != ICMP_ECHOREPLY || buf.receive[1] != 0 || Read16(buf.receive + 6) != sequence)
    return Heard::Nothing;
  if (id && Read16(buf.receive + 4) != *id) return Heard::Nothing;
  int ttl = -1, tos = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP) continue;
    if (c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
    if (c->cmsg_type == IP_TOS) tos = *CMSG_DATA(c);
  }
  record.Address = address;
  record.Status = EchoStatus::Success;
  SetRoundTrip(record, start, now);
  if (ttl >= 0) record.Ttl = static_cast<std::uint8_t>(ttl);
  if (tos >= 0) record.Tos = static_cast<std::uint8_t>(tos);
  StoreReplyData(record, buf.receive + kIcmpHeader, static_cast<std::size_t>(n) - kIcmpHeader);
  return Heard::Answer;
}

// The unprivileged ICMP datagram socket: the kernel sets the identifier and the
// checksum and hands us only replies that carry our identifier.
std::int32_t EchoOverDatagram(int fd, std::uint32_t address, const void* payload,
                              std::size_t payloadSize, std::int32_t timeoutMs,
                              EchoReplyBuffer& record, EchoBuffers& buf) {
  int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
  // Without this, an ICMP error for the echo is dropped and looks like a time-out.
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  PrepareSocket(fd, timeoutMs);

  const std::uint16_t sequence = static_cast<std::uint16_t>(g_echoCounter.fetch_add(1, std::memory_order_relaxed));
  WriteEchoRequest(buf.send, 0, sequence, payload, payloadSize);

  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  if (int err = SendRequest(fd, buf.send, kIcmpHeader + payloadSize, address)) {
    record.Status = StatusForSendError(err);
    return record.Status;
  }
  // The kernel put the socket's port in the identifier field; replies carry it back.
  sockaddr_in self{};
  socklen_t selfLen = sizeof self;
  std::optional<std::uint16_t> id;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLen) == 0) id = ntohs(self.sin_port);

  for (;;) {
    short revents = WaitReadable(fd, deadline);
    if (revents == 0) break;

    sockaddr_in from{};
    iovec iov{buf.receive, sizeof buf.receive};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = buf.control;
    msg.msg_controllen = sizeof buf.control;

    const Heard heard = (revents & POLLERR)
                            ? ReadDatagramError(fd, msg, buf, sequence, start, record)
                            : ReadDatagramReply(fd, msg, from, buf, address, id, sequence, start, record);
    if (heard == Heard::Answer) return record.Status;
  }
  record.Status = EchoStatus::TimedOut;
  return record.Status;
}

// The raw socket sees every ICMP message of the host, so it takes a message only when
// it answers this very echo: a reply from the destination with our identifier and
// sequence, or an error that quotes our request.
std::int32_t EchoOverRaw(int fd, std::uint32_t address, const void* payload,
                         std::size_t payloadSize, std::int32_t timeoutMs,
                         EchoReplyBuffer& record, EchoBuffers& buf) {
  // Let only replies and the errors that can answer an echo wake us up.
  icmp_filter filter{};
  filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                  (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
  ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  PrepareSocket(fd, timeoutMs);

  const std::uint32_t n0 = g_echoCounter.fetch_add(1, std::memory_order_relaxed);
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  const std::uint16_t id = static_cast<std::uint16_t>((pid ^ (pid >> 16)) ^ ((n0 >> 16) * 0x9E37u));
  const std::uint16_t sequence = static_cast<std::uint16_t>(n0);
  WriteEchoRequest(buf.send, id, sequence, payload, payloadSize);
  std::uint16_t sum = InternetChecksum(buf.send, kIcmpHeader + payloadSize);
  buf.send[2] = static_cast<std::uint8_t>(sum >> 8);
  buf.send[3] = static_cast<std::uint8_t>(sum);

  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  if (int err = SendRequest(fd, buf.send, kIcmpHeader + payloadSize, address)) {
    record.Status = StatusForSendError(err);
    return record.Status;
  }

  for (;;) {
    if (WaitReadable(fd, deadline) == 0) break;
    ssize_t got = ::recv(fd, buf.receive, sizeof buf.receive, MSG_DONTWAIT);
    const auto now = Clock::now();
    if (got < 20) continue;
    const std::uint8_t* ip = buf.receive;
    std::size_t size = static_cast<std::size_t>(got);
    std::size_t ihl = std::size_t{ip[0] & 0x0Fu} * 4;
    std::size_t total = Read16(ip + 2);
    if ((ip[0] >> 4) != 4 || ihl < 20 || total < ihl + kIcmpHeader || total > size) continue;
    const std::uint8_t* icmp = ip + ihl;
    std::size_t icmpSize = total - ihl;
    if (InternetChecksum(icmp, icmpSize) != 0) continue;  // damaged on the way
    const std::uint32_t source = Read32(ip + 12);

    if (icmp[0] == ICMP_ECHOREPLY) {
      if (icmp[1] != 0 || source != address || Read16(icmp + 4) != id || Read16(icmp + 6) != sequence)
        continue;
      record.Address = source;
      record.Status = EchoStatus::Success;
      SetRoundTrip(record, start, now);
      record.Ttl = ip[8];
      record.Tos = ip[1];
      StoreReplyData(record, icmp + kIcmpHeader, icmpSize - kIcmpHeader);
      return record.Status;
    }

    // An error quotes the IP header and at least 8 bytes of the packet that caused it.
    const std::uint8_t* inner = icmp + kIcmpHeader;
    std::size_t innerSize = icmpSize - kIcmpHeader;
    if (innerSize < 20 || (inner[0] >> 4) != 4) continue;
    std::size_t innerIhl = std::size_t{inner[0] & 0x0Fu} * 4;
    if (innerIhl < 20 || innerSize < innerIhl + kIcmpHeader) continue;
    if (inner[9] != IPPROTO_ICMP || Read32(inner + 16) != address) continue;
    if ((Read16(inner + 6) & 0x1FFF) != 0) continue;  // a later fragment quotes no ICMP header
    const std::uint8_t* quoted = inner + innerIhl;
    if (quoted[0] != ICMP_ECHO || Read16(quoted + 4) != id || Read16(quoted + 6) != sequence) continue;
    record.Address = source;
    record.Status = StatusForIcmpError(icmp[0], icmp[1]);
    SetRoundTrip(record, start, now);
    record.Ttl = ip[8];
    record.Tos = ip[1];
    return record.Status;
  }
  record.Status = EchoStatus::TimedOut;
  return record.Status;
}

std::string ExecutablePath() {
  const std::string path = RunningProgramPath();
  return path.empty() ? "<program>" : path;
}

}  // namespace

std::int32_t SendIcmpEcho(std::uint32_t address, const void* payload, std::size_t payloadSize,
                          std::int32_t timeoutMs, EchoReplyBuffer& record, IcmpSocketKind kind) {
  if (payloadSize > MaxEchoPayload) {
    record.Status = EchoStatus::PacketTooBig;
    return record.Status;
  }
  if (payloadSize > 0 && payload == nullptr) {
    record.Status = EchoStatus::GeneralFailure;
    return record.Status;
  }
  bool raw = false;
  int error = 0;
  SocketFd fd(OpenIcmpSocket(kind, raw, error));
  if (fd.get() < 0) {
    record.Status = StatusForOpenError(error);
    return record.Status;
  }
  std::unique_ptr<EchoBuffers> buffers(new (std::nothrow) EchoBuffers);
  if (!buffers) {
    record.Status = EchoStatus::NoResources;
    return record.Status;
  }
  return raw ? EchoOverRaw(fd.get(), address, payload, payloadSize, timeoutMs, record, *buffers)
             : EchoOverDatagram(fd.get(), address, payload, payloadSize, timeoutMs, record, *buffers);
}

std::string IcmpUnavailableReason(IcmpSocketKind kind) {
  // Asked afresh each time: the sysctl or the capability may change while we run.
  bool raw = false;
  int error = 0;
  int fd = OpenIcmpSocket(kind, raw, error);
  if (fd >= 0) {
    ::close(fd);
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

std::int32_t IcmpEchoProbe::SendEcho(const std::string& addressText, const std::string& payload,
                                     std::int32_t timeoutMs, EchoReplyBuffer& record) {
  // Every part is read as decimal, so "010.0.0.1" goes to 10.0.0.1 as the user sees it,
  // not to 8.0.0.1 as the classic C conversion would read it.
  std::optional<std::uint32_t> address = EchoAddressValue(addressText);
  if (!address) {
    record.Status = EchoStatus::BadAddress;
    return record.Status;
  }
  return SendIcmpEcho(*address, payload.data(), payload.size(), timeoutMs, record, kind_);
}

}  // namespace korvane
