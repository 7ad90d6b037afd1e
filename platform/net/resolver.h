#pragma once
// Name resolution through the system resolver. Forward lookups keep the order in which
// the resolver lists a name's addresses (the first listed one wins).
#include <optional>
#include <string>

#include "core/ip_address.h"
#include "platform/net/echo_probe.h"

namespace korvane {

// First IPv4 address of a name; nullopt for an unknown name. Text written as a dotted
// address is read as one (every part decimal), without a lookup: nullopt when it is
// malformed. The empty name gives LocalIPv4Address().
std::optional<IpAddress> ResolveIPv4(const std::string& name);

// The first IPv4 address of an up, non-loopback interface, preferring the one that
// carries the default route; 127.0.0.1 when there is none.
IpAddress LocalIPv4Address();

// Reverse name of an address of either family (an IPv6 zone names the interface);
// empty when it has none, or when the zone names no interface.
std::string ReverseName(const IpAddress& address);

class SystemResolver : public NameResolver {
 public:
  std::optional<IpAddress> ResolveHostName(const std::string& name) override { return ResolveIPv4(name); }
  IpAddress LocalHostAddress() override { return LocalIPv4Address(); }
};

}  // namespace korvane
