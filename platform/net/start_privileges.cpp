#include "platform/net/start_privileges.h"

#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/arp_socket.h"
#include "platform/net/icmp_socket.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

// Enough for the ping session, one scan and a check of the socket at the same time.
constexpr int kRawSocketsPerFamily = 3;

bool Holds(cap_t caps, cap_value_t capability, cap_flag_t set) {
  cap_flag_value_t value = CAP_CLEAR;
  return cap_get_flag(caps, capability, set, &value) == 0 && value == CAP_SET;
}

bool IsEmpty(cap_t caps) {
  cap_t none = cap_init();
  const bool empty = none != nullptr && cap_compare(caps, none) == 0;
  cap_free(none);
  return empty;
}

bool DatagramIcmpAllowed(int family) {
  const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IcmpProtocolOf(family));
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Raw sockets for the families that datagram sockets cannot serve, and the packet
// socket a sweep's ARP requests go out on, opened with the capability made effective
// for these calls only.
void KeepRawSocketsWhereNeeded(cap_t caps) {
  if (!Holds(caps, CAP_NET_RAW, CAP_PERMITTED)) return;
  const cap_value_t netRaw[] = {CAP_NET_RAW};
  if (cap_set_flag(caps, CAP_EFFECTIVE, 1, netRaw, CAP_SET) != 0 || cap_set_proc(caps) != 0) return;
  KeepPacketSocket();
  for (const int family : {AF_INET, AF_INET6}) {
    if (DatagramIcmpAllowed(family)) continue;
    for (int i = 0; i < kRawSocketsPerFamily; ++i) {
      const int fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, IcmpProtocolOf(family));
      if (fd < 0) break;
      KeepRawIcmpSocket(fd, family);
    }
  }
}

}  // namespace

Status DropStartPrivileges(const StartPrivilegeOptions& options) {
  if (::geteuid() == 0) return Ok();
  cap_t caps = cap_get_proc();
  if (caps == nullptr) return SystemFailure("cannot read the process's capabilities", errno);
  const bool holdsAny = !IsEmpty(caps);
  if (holdsAny) KeepRawSocketsWhereNeeded(caps);
  cap_free(caps);
  if (!holdsAny) return Ok();

  cap_t none = cap_init();
  const int cleared = none != nullptr ? cap_set_proc(none) : -1;
  const int error = errno;
  cap_free(none);
  if (cleared != 0) return SystemFailure("cannot give up the capabilities it was started with", error);
  if (options.noNewPrivileges && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return SystemFailure("cannot set no_new_privs", errno);
  // Checked, not assumed: running on with a capability left is what this guards against.
  cap_t left = cap_get_proc();
  const bool clean = left != nullptr && IsEmpty(left);
  cap_free(left);
  if (!clean) return Fail("capabilities are left after clearing them");
  return Ok();
}

}  // namespace korvane
