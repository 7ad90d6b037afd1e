#pragma once
// What the ping engines need from the network, as small interfaces that tests can fake.
#include <cstdint>
#include <optional>
#include <string>

#include "core/echo_status.h"
#include "core/ip_address.h"

namespace korvane {

// One echo at a time, waiting in the caller's event loop rather than on a thread of its own:
// sent, then read when its socket becomes readable, or given up when its time is out.
class EchoProbe {
 public:
  virtual ~EchoProbe() = default;
  // Sends the echo to `address` carrying `payload`. True when it is out: then wait
  // until SocketToWatch() is readable (call ReadEcho) or `timeoutMs` has passed (call
  // ExpireEcho). False when it ended at once, answered or not, with its status (EchoStatus
  // codes; 0 = reply) in `record`.
  virtual bool BeginEcho(const IpAddress& address, const std::string& payload, std::int32_t timeoutMs,
                         EchoReplyBuffer& record) = 0;
  virtual int SocketToWatch() const = 0;
  // Reads what came; true when the answer to the echo was among it (`record` filled).
  virtual bool ReadEcho(EchoReplyBuffer& record) = 0;
  // The time-out fell due: 0 with the status "timed out" in `record`, or, when the
  // deadline is still ahead, the milliseconds to wait before asking again.
  virtual std::int32_t ExpireEcho(EchoReplyBuffer& record) = 0;
  // Empty while echoes can be sent; otherwise one sentence telling the user what to
  // change so that they can.
  virtual std::string UnavailableReason() { return {}; }
};

class NameResolver {
 public:
  virtual ~NameResolver() = default;
  // The name's first IPv4 address (or an IPv6 address written as one); nullopt for an
  // unknown name. The empty name gives the local address.
  virtual std::optional<IpAddress> ResolveHostName(const std::string& name) = 0;
  // False when only IPv6 is asked for (-6): a typed IPv4 address is then no target.
  virtual bool IPv4Allowed() const { return true; }
  // This computer's address (127.0.0.1 when it has none).
  virtual IpAddress LocalHostAddress() = 0;
};

}  // namespace korvane
