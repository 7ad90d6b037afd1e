#include "platform/net/icmp_sweep_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "core/echo_status.h"
#include "platform/net/icmp_wire.h"
#include "platform/net/icmp_socket.h"

namespace korvane {
namespace {

using namespace icmp_wire;


constexpr std::size_t kIcmpHeader = 8;
constexpr std::size_t kPayload = 32;  // as much as a worker's echo carries
constexpr std::size_t kReceiveBuffer = 65536;
// Messages looked at per Read at most, so a flood of other hosts' ICMP seen by a raw
// socket cannot hold the event loop; the socket stays readable and we come back.
constexpr int kSkipsPerRead = 256;
// Socket buffers for thousands of echoes and answers in flight.
constexpr int kSocketBuffer = 1 << 20;

std::int64_t MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The moment the message read at `nowNs` reached the socket. The wait is taken from the
// monotonic clock read right beside its wall-clock reading, not from `nowNs`, read earlier.
std::int64_t ArrivedNs(msghdr& msg, std::int64_t nowNs) {
  const std::int64_t waited = WaitedInSocketNs(msg);
  const std::int64_t beside = MonotonicNs();
  if (waited < 0 || waited > 1'000'000'000) return nowNs;
  return beside - waited;
}

std::int32_t StatusForSendError(int error) {
  switch (error) {
    case ENETUNREACH: return EchoStatus::DestNetUnreachable;
    case EHOSTUNREACH: return EchoStatus::DestHostUnreachable;
    case EMSGSIZE: return EchoStatus::PacketTooBig;
    case ENOMEM: return EchoStatus::NoResources;
    default: return EchoStatus::GeneralFailure;
  }
}

// Errors that an earlier echo's ICMP error leaves pending on the socket: a send returns
// them once, without sending.
}  // namespace

struct IcmpSweepSocket::Buffers {
  std::uint8_t send[kIcmpHeader + kPayload];
  std::uint8_t receive[kReceiveBuffer];
  alignas(cmsghdr) std::uint8_t control[512];
};

IcmpSweepSocket::IcmpSweepSocket(IcmpSocketKind kind) : kind_(kind) {}

IcmpSweepSocket::~IcmpSweepSocket() {
  if (fd_ >= 0) CloseIcmpSocket(fd_);
}

std::int64_t IcmpSweepSocket::NowNs() const { return MonotonicNs(); }

Status IcmpSweepSocket::Open() {
  if (fd_ >= 0) return Ok();
  int error = 0;
  fd_ = OpenIcmpSocket(kind_, SOCK_CLOEXEC | SOCK_NONBLOCK, raw_, error);
  if (fd_ < 0) return Fail(IcmpUnavailableReason(kind_));
  buf_ = std::make_unique<Buffers>();
  int size = kSocketBuffer;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  SetReplyOptions(fd_, raw_);
  if (raw_) {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    rawId_ = static_cast<std::uint16_t>(pid ^ (pid >> 16) ^ 0x5357u);
  }
  std::memset(buf_->send, 0, sizeof buf_->send);
  std::memset(buf_->send + kIcmpHeader, 'A', kPayload);
  return Ok();
}

SweepSendResult IcmpSweepSocket::Send(const IpAddress& address, std::uint16_t sequence) {
  if (fd_ < 0 || !address.IsV4()) return {SweepSendResult::Kind::Failed, EchoStatus::GeneralFailure};
  std::uint8_t* p = buf_->send;
  p[0] = ICMP_ECHO;
  p[1] = 0;
  p[2] = p[3] = 0;
  const std::uint16_t id = raw_ ? rawId_ : 0;  // the datagram socket writes its own
  p[4] = static_cast<std::uint8_t>(id >> 8);
  p[5] = static_cast<std::uint8_t>(id);
  p[6] = static_cast<std::uint8_t>(sequence >> 8);
  p[7] = static_cast<std::uint8_t>(sequence);
  if (raw_) {
    const std::uint16_t sum = InternetChecksum(p, sizeof buf_->send);
    p[2] = static_cast<std::uint8_t>(sum >> 8);
    p[3] = static_cast<std::uint8_t>(sum);
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(address.V4Value());
  int error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t n = ::sendto(fd_, p, sizeof buf_->send, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                               sizeof to);
    if (n >= 0) return {};
    error = errno;
    if (error == EINTR) continue;
    // An error left by another echo's ICMP error is cleared by this send; try again.
    if (!raw_ && PendingFromIcmp(error) && attempt == 0) continue;
    break;
  }
  if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) return {SweepSendResult::Kind::Later, 0};
  return {SweepSendResult::Kind::Failed, StatusForSendError(error)};
}

bool IcmpSweepSocket::Read(SweepHeard& heard) {
  if (fd_ < 0) return false;
  bool errorQueueEmpty = raw_;
  for (int i = 0; i < kSkipsPerRead; ++i) {
    sockaddr_in from{};
    iovec iov{buf_->receive, sizeof buf_->receive};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = buf_->control;
    msg.msg_controllen = sizeof buf_->control;
    ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    const std::int64_t now = MonotonicNs();
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) continue;  // a pending error, now cleared
      if (errorQueueEmpty) return false;
      // The datagram socket keeps ICMP errors in a queue of their own.
      msg.msg_namelen = sizeof from;
      msg.msg_controllen = sizeof buf_->control;
      n = ::recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) errorQueueEmpty = true;
        if (errorQueueEmpty) return false;
        continue;
      }
      const sock_extended_err* ee = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
          ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
      if (!ee || ee->ee_origin != SO_EE_ORIGIN_ICMP) continue;  // local notes
      // The queued data is our request; msg_name is where it went.
      if (n < static_cast<ssize_t>(kIcmpHeader) || buf_->receive[0] != ICMP_ECHO || from.sin_family != AF_INET)
        continue;
      heard = SweepHeard{SweepHeard::Kind::Error, IpAddress::V4(ntohl(from.sin_addr.s_addr)),
                         Read16(buf_->receive + 6),
                         StatusForIcmpError(ee->ee_type, ee->ee_code), 0, ArrivedNs(msg, now),
                         ee->ee_type * 256 + ee->ee_code};
      return true;
    }
    if (msg.msg_flags & MSG_TRUNC) continue;
    if (!raw_) {
      if (n < static_cast<ssize_t>(kIcmpHeader) || from.sin_family != AF_INET) continue;
      if (buf_->receive[0] != ICMP_ECHOREPLY || buf_->receive[1] != 0) continue;
      int ttl = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
      heard = SweepHeard{SweepHeard::Kind::Reply, IpAddress::V4(ntohl(from.sin_addr.s_addr)),
                         Read16(buf_->receive + 6), 0,
                         static_cast<std::uint8_t>(ttl), ArrivedNs(msg, now)};
      return true;
    }
    // Raw: the IP header first; every ICMP message of the host comes here.
    const std::uint8_t* ip = buf_->receive;
    const std::size_t size = static_cast<std::size_t>(n);
    if (size < 20 || (ip[0] >> 4) != 4) continue;
    const std::size_t ihl = std::size_t{ip[0] & 0x0Fu} * 4;
    const std::size_t total = Read16(ip + 2);
    if (ihl < 20 || total < ihl + kIcmpHeader || total > size) continue;
    const std::uint8_t* icmp = ip + ihl;
    const std::size_t icmpSize = total - ihl;
    if (InternetChecksum(icmp, icmpSize) != 0) continue;
    if (icmp[0] == ICMP_ECHOREPLY) {
      if (icmp[1] != 0 || Read16(icmp + 4) != rawId_) continue;
      heard = SweepHeard{SweepHeard::Kind::Reply, IpAddress::V4(Read32(ip + 12)), Read16(icmp + 6), 0, ip[8],
                         ArrivedNs(msg, now)};
      return true;
    }
    // An error quotes the IP header and the first 8 bytes of our echo.
    const std::uint8_t* inner = icmp + kIcmpHeader;
    const std::size_t innerSize = icmpSize - kIcmpHeader;
    if (innerSize < 20 || (inner[0] >> 4) != 4) continue;
    const std::size_t innerIhl = std::size_t{inner[0] & 0x0Fu} * 4;
    if (innerIhl < 20 || innerSize < innerIhl + kIcmpHeader || inner[9] != IPPROTO_ICMP) continue;
    if ((Read16(inner + 6) & 0x1FFF) != 0) continue;
    const std::uint8_t* quoted = inner + innerIhl;
    if (quoted[0] != ICMP_ECHO || Read16(quoted + 4) != rawId_) continue;
    heard = SweepHeard{SweepHeard::Kind::Error, IpAddress::V4(Read32(inner + 16)), Read16(quoted + 6),
                       StatusForIcmpError(icmp[0], icmp[1]), 0, ArrivedNs(msg, now), icmp[0] * 256 + icmp[1]};
    return true;
  }
  return false;
}

}  // namespace korvane
