#pragma once
// ICMP and ICMPv6 echo over the Linux ICMP sockets: the unprivileged datagram socket
// where net.ipv4.ping_group_range allows it (it covers both families), else the raw
// socket (root or CAP_NET_RAW). For IPv6 the reply's hop limit takes the TTL's place.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ip_address.h"
#include "platform/net/echo_probe.h"
#include "platform/net/icmp_socket.h"

namespace korvane {

// One echo to `address`. Used by the ping monitor and the scan worker. A reply is taken
// only when it is the answer to this echo (source, identifier and sequence); replies to
// other pings on the machine are ignored. RTT from the monotonic clock, floored to whole
// milliseconds and to whole microseconds. An IPv6 address with a zone that names no
// interface ends at once with the status of an address that is none, and nothing is sent.
std::int32_t SendIcmpEcho(const IpAddress& address, const void* payload, std::size_t payloadSize,
                          std::int32_t timeoutMs, EchoReplyBuffer& record,
                          IcmpSocketKind kind = IcmpSocketKind::Auto);

// Empty when a socket of the given kind (Auto: either kind) can be opened; otherwise a
// message telling the user what to change.
std::string IcmpUnavailableReason(IcmpSocketKind kind = IcmpSocketKind::Auto);

// Empty when a program started from this one (a scan worker) can open an ICMP socket;
// otherwise what to do about it. Such a program gets none of this one's file
// capabilities, so only what works without raising any counts: an unprivileged ICMP
// socket, or a raw one while this process already holds CAP_NET_RAW effective (root).
std::string ChildIcmpUnavailableReason();

struct IcmpChannel;

// Keeps its socket from echo to echo, as ping(8) does: opening one per echo would cost
// more than the echo itself.
class IcmpEchoProbe : public EchoProbe {
 public:
  explicit IcmpEchoProbe(IcmpSocketKind kind = IcmpSocketKind::Auto);
  ~IcmpEchoProbe() override;
  // One echo that blocks until its answer or its time-out, for callers without an event
  // loop. Fills `record` and returns its status.
  std::int32_t SendEcho(const IpAddress& address, const std::string& payload, std::int32_t timeoutMs,
                        EchoReplyBuffer& record);
  std::string UnavailableReason() override { return IcmpUnavailableReason(kind_); }

  // EchoProbe. The socket follows the target's family.
  bool BeginEcho(const IpAddress& address, const std::string& payload, std::int32_t timeoutMs,
                 EchoReplyBuffer& record) override;
  int SocketToWatch() const override;
  bool ReadEcho(EchoReplyBuffer& record) override;
  std::int32_t ExpireEcho(EchoReplyBuffer& record) override;

 private:
  IcmpSocketKind kind_;
  std::unique_ptr<IcmpChannel> channel_;
};

}  // namespace korvane
