#include "platform/net/icmp_socket.h"

#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace korvane {
namespace {

// Raw sockets opened at start with the capability that is gone now. `idle` are those
// free to hand out; `kept` all of them, so a close knows which to take back.
struct Reserve {
  std::mutex lock;
  struct Entry {
    int fd;
    int family;
  };
  std::vector<Entry> kept;
  std::vector<Entry> idle;
};

Reserve& TheReserve() {
  static Reserve reserve;
  return reserve;
}

// A filter that passes nothing, so an idle socket queues none of the host's ICMP.
void Silence(int fd, int family) {
  if (family == AF_INET6) {
    icmp6_filter none;
    ICMP6_FILTER_SETBLOCKALL(&none);
    ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &none, sizeof none);
  } else {
    icmp_filter none{~0u};
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &none, sizeof none);
  }
}

// What came in before the filter closed is of no use to the next sender. Bounded: the
// filter is closed, so only what was queued before can be there.
void Drain(int fd) {
  char scrap[512];
  for (int i = 0; i < 100000; ++i)
    if (::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) < 0 && errno != EINTR) break;
  for (int i = 0; i < 1000; ++i)
    if (::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT | MSG_ERRQUEUE) < 0 && errno != EINTR) break;
}

}  // namespace

int IcmpProtocolOf(int family) {
  return family == AF_INET6 ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
}

int OpenRawIcmpSocket(int flags, int family) {
  if (family == 0) family = AF_INET;
  Reserve& reserve = TheReserve();
  {
    std::lock_guard guard(reserve.lock);
    if (!reserve.kept.empty()) {
      for (auto it = reserve.idle.begin(); it != reserve.idle.end(); ++it) {
        if (it->family != family) continue;
        const int fd = it->fd;
        reserve.idle.erase(it);
        const int status = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, (flags & SOCK_NONBLOCK) ? status | O_NONBLOCK : status & ~O_NONBLOCK);
        return fd;
      }
      errno = EPERM;  // every kept socket is in use; without the capability no other opens
      return -1;
    }
  }
  return ::socket(family, SOCK_RAW | flags, IcmpProtocolOf(family));
}

int OpenIcmpSocket(IcmpSocketKind kind, int flags, bool& raw, int& error, int family) {
  if (family == 0) family = AF_INET;
  error = 0;
  if (kind != IcmpSocketKind::Raw) {
    const int fd = ::socket(family, SOCK_DGRAM | flags, IcmpProtocolOf(family));
    if (fd >= 0) {
      raw = false;
      return fd;
    }
    error = errno;
    if (kind == IcmpSocketKind::Datagram) return -1;
  }
  const int fd = OpenRawIcmpSocket(flags, family);
  if (fd >= 0) {
    raw = true;
    return fd;
  }
  error = errno;
  return -1;
}

void CloseIcmpSocket(int fd) {
  if (fd < 0) return;
  Reserve& reserve = TheReserve();
  {
    std::lock_guard guard(reserve.lock);
    for (const Reserve::Entry& entry : reserve.kept)
      if (entry.fd == fd) {
        Silence(fd, entry.family);
        Drain(fd);
        reserve.idle.push_back(entry);
        return;
      }
  }
  ::close(fd);
}

void KeepRawIcmpSocket(int fd, int family) {
  Silence(fd, family);
  Reserve& reserve = TheReserve();
  std::lock_guard guard(reserve.lock);
  reserve.kept.push_back({fd, family});
  reserve.idle.push_back({fd, family});
}

void SetReplyOptions(int fd, bool raw, int family) {
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  if (family == AF_INET6) {
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
    if (raw) {
      icmp6_filter filter;
      ICMP6_FILTER_SETBLOCKALL(&filter);
      for (const int type : {ICMP6_ECHO_REPLY, ICMP6_DST_UNREACH, ICMP6_PACKET_TOO_BIG, ICMP6_TIME_EXCEEDED,
                             ICMP6_PARAM_PROB})
        ICMP6_FILTER_SETPASS(type, &filter);
      ::setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
    } else {
      ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);
    }
    return;
  }
  if (raw) {
    icmp_filter filter{};
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                    (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    return;
  }
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

}  // namespace korvane
