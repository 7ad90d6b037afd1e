/*
 * Opens an ICMP socket and sets the options its replies are read with. OpenIcmpSocket tries a
 * datagram socket first unless raw is demanded, then falls back to OpenRawIcmpSocket. That
 * function briefly raises CAP_NET_RAW through raw capget/capset calls when the capability is only
 * permitted. SetReplyOptions then takes the `raw` flag that OpenIcmpSocket reported.
 */
#include "platform/icmp_socket.h"

#include <linux/capability.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace korvane {
namespace {

// The kernel's capability interface directly: two 32-bit words per set (version 3).
struct CapabilitySets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

// A capability numbered n sits in word n / 32 at bit n % 32; CAP_NET_RAW is 13, so word 0, mask 1
// << 13.
constexpr unsigned kWord = CAP_NET_RAW / 32;
constexpr unsigned kBit = 1u << (CAP_NET_RAW % 32);

bool Read(CapabilitySets& sets) { return ::syscall(SYS_capget, &sets.header, sets.data) == 0; }
bool Write(CapabilitySets& sets) { return ::syscall(SYS_capset, &sets.header, sets.data) == 0; }

}  // namespace

int OpenRawIcmpSocket(int flags) {
  CapabilitySets sets;
  bool raised = false;
  // Raised only when permitted and not yet effective; if capget fails or the bit is already
  // effective, nothing is raised and nothing is dropped afterwards.
  if (Read(sets) && (sets.data[kWord].permitted & kBit) && !(sets.data[kWord].effective & kBit)) {
    sets.data[kWord].effective |= kBit;
    raised = Write(sets);
  }
  const int fd = ::socket(AF_INET, SOCK_RAW | flags, IPPROTO_ICMP);
  // Saved before capset, which may overwrite errno, so the caller still sees socket()'s.
  const int error = errno;
  if (raised) {
    sets.data[kWord].effective &= ~kBit;
    Write(sets);
  }
  errno = error;
  return fd;
}

int OpenIcmpSocket(IcmpSocketKind kind, int flags, bool& raw, int& error) {
  error = 0;
  if (kind != IcmpSocketKind::Raw) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | flags, IPPROTO_ICMP);
    if (fd >= 0) {
      raw = false;
      return fd;
    }
    error = errno;
    // Only Datagram stops here; Auto goes on to the raw attempt, whose errno replaces this one.
    if (kind == IcmpSocketKind::Datagram) return -1;
  }
  const int fd = OpenRawIcmpSocket(flags);
  if (fd >= 0) {
    raw = true;
    return fd;
  }
  error = errno;
  return -1;
}

void SetReplyOptions(int fd, bool raw) {
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  if (raw) {
    icmp_filter filter{};
    // ICMP_FILTER drops the types whose bits are set, so the complement of these five bits passes
    // only these five types.
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH) |
                    (1u << ICMP_TIME_EXCEEDED) | (1u << ICMP_PARAMETERPROB));
    ::setsockopt(fd, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    return;
  }
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

}  // namespace korvane
