#pragma once
// What the ping engines need from the network, as small interfaces that tests can fake.
#include <cstdint>
#include <string>

#include "core/echo_status.h"

namespace korvane {

class EchoProbe {
 public:
  virtual ~EchoProbe() = default;
  // One blocking echo to `addressText` carrying `payload`; waits at most `timeoutMs`.
  // Fills `record` in place and returns its status (EchoStatus codes; 0 = reply).
  // May be called from a thread other than the one that created the probe, one call at
  // a time.
  virtual std::int32_t SendEcho(const std::string& addressText, const std::string& payload,
                                std::int32_t timeoutMs, EchoReplyBuffer& record) = 0;
  // Empty while echoes can be sent; otherwise one sentence telling the user what to
  // change so that they can.
  virtual std::string UnavailableReason() { return {}; }
};

class NameResolver {
 public:
  virtual ~NameResolver() = default;
  // Dotted text of the name's first IPv4 address; empty text for an unknown name. The
  // empty name gives the local address.
  virtual std::string ResolveHostName(const std::string& name) = 0;
  // Dotted text of this computer's address ("127.0.0.1" when it has none).
  virtual std::string LocalHostAddress() = 0;
};

}  // namespace korvane
