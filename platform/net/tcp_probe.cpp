#include "platform/net/tcp_probe.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/echo_status.h"
#include "platform/net/icmp_wire.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

constexpr int kDefaultMaxOpen = 4096;

std::int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Descriptors this process may hold: the soft limit is raised to the hard one (as a
// scanner does), and a quarter is left for everything else.
int DescriptorBudget(int wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 256;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
    if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  const auto budget = static_cast<long long>(limit.rlim_cur) * 3 / 4;
  return static_cast<int>(std::clamp<long long>(budget, 16, wanted));
}

}  // namespace

EpollTcpProber::EpollTcpProber(int maxOpen) : maxOpen_(maxOpen > 0 ? maxOpen : kDefaultMaxOpen) {}

EpollTcpProber::~EpollTcpProber() {
  for (auto& [key, open] : open_) ::close(open.Fd);
  if (epoll_ >= 0) ::close(epoll_);
}

std::uint64_t EpollTcpProber::Key(std::int32_t row, std::int32_t portIndex) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 8) | static_cast<std::uint8_t>(portIndex);
}

Status EpollTcpProber::Open() {
  if (epoll_ >= 0) return Ok();
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return SystemFailure("cannot open an epoll descriptor for the TCP probes", errno);
  maxOpen_ = DescriptorBudget(maxOpen_);
  return Ok();
}

SweepSendResult EpollTcpProber::Connect(std::int32_t row, std::int32_t portIndex, const IpAddress& address,
                                        std::uint16_t port) {
  if (epoll_ < 0 || !address.IsV4() || port == 0) return {SweepSendResult::Kind::Failed, EchoStatus::GeneralFailure};
  if (static_cast<int>(open_.size()) >= maxOpen_) return {SweepSendResult::Kind::Later, 0};
  const std::uint64_t key = Key(row, portIndex);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
      return {SweepSendResult::Kind::Later, 0};
    return {SweepSendResult::Kind::Failed, icmp_wire::StatusForLocalError(errno)};
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);  // the ICMP error's type and code
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(address.V4Value());
  const Open_ open{fd, address.V4Value()};
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  const int connectError = connected == 0 ? 0 : errno;
  if (connectError != EINPROGRESS) {
    // Settled at once (loopback answers within the call, a local route may be missing).
    ready_[key] = Settle(key, open, connectError);
    ::close(fd);
    return {};
  }
  epoll_event event{};
  event.events = EPOLLOUT | EPOLLERR | EPOLLHUP;
  event.data.u64 = key;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
    const int error = errno;
    ::close(fd);
    return {SweepSendResult::Kind::Failed, icmp_wire::StatusForLocalError(error)};
  }
  Drop(row, portIndex);  // a connect left over from an earlier probe of the same port
  open_[key] = open;
  return {};
}

TcpHeard EpollTcpProber::Settle(std::uint64_t key, const Open_& open, int knownError) {
  TcpHeard heard;
  heard.Row = static_cast<std::int32_t>(key >> 8);
  heard.PortIndex = static_cast<std::int32_t>(key & 0xFF);
  heard.ArrivedNs = MonotonicNs();
  int error = knownError;
  socklen_t length = sizeof error;
  if (error < 0 && ::getsockopt(open.Fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error == 0) {
    heard.Answer = TcpAnswer::Connected;
    return heard;
  }
  // An ICMP error queued with the failure says who answered and what.
  std::uint8_t control[512];
  std::uint8_t scrap[64];
  iovec io{scrap, sizeof scrap};
  sockaddr_in offender{};
  msghdr message{};
  message.msg_name = &offender;
  message.msg_namelen = sizeof offender;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  if (::recvmsg(open.Fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) >= 0) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
      sock_extended_err extended{};
      std::memcpy(&extended, CMSG_DATA(c), sizeof extended);
      if (extended.ee_origin != SO_EE_ORIGIN_ICMP) continue;
      sockaddr_in from{};
      std::memcpy(&from, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))), sizeof from);
      // The host itself saying its port is closed is as good as a RST.
      if (extended.ee_type == 3 && extended.ee_code == 3 && ntohl(from.sin_addr.s_addr) == open.Target) {
        heard.Answer = TcpAnswer::Refused;
        return heard;
      }
      heard.Answer = TcpAnswer::Unreachable;
      heard.Icmp = extended.ee_type * 256 + extended.ee_code;
      heard.Status = StatusForIcmpError(extended.ee_type, extended.ee_code);
      return heard;
    }
  }
  if (error == ECONNREFUSED) {
    heard.Answer = TcpAnswer::Refused;
  } else if (error == ENETUNREACH || error == EHOSTUNREACH) {
    heard.Answer = TcpAnswer::Unreachable;
    heard.Status = icmp_wire::StatusForLocalError(error);
  } else {
    heard.Answer = TcpAnswer::Failed;
    heard.Status = error == ETIMEDOUT ? EchoStatus::TimedOut : icmp_wire::StatusForLocalError(error);
  }
  return heard;
}

bool EpollTcpProber::Read(TcpHeard& heard) {
  if (!ready_.empty()) {
    heard = ready_.begin()->second;
    ready_.erase(ready_.begin());
    return true;
  }
  if (epoll_ < 0 || open_.empty()) return false;
  epoll_event event{};
  for (int i = 0; i < 64; ++i) {
    const int n = ::epoll_wait(epoll_, &event, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    const auto it = open_.find(event.data.u64);
    if (it == open_.end()) continue;
    heard = Settle(it->first, it->second, -1);
    ::close(it->second.Fd);  // closing takes it off the epoll set too
    open_.erase(it);
    return true;
  }
  return false;
}

void EpollTcpProber::Drop(std::int32_t row, std::int32_t portIndex) {
  const std::uint64_t key = Key(row, portIndex);
  ready_.erase(key);
  const auto it = open_.find(key);
  if (it == open_.end()) return;
  ::close(it->second.Fd);
  open_.erase(it);
}

}  // namespace korvane
