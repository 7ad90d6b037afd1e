#pragma once
// Name resolution through the system resolver. Forward lookups keep the order in which
// the resolver lists a name's addresses (the first listed one wins).
#include <string>

#include "platform/net/echo_probe.h"

namespace korvane {

// First IPv4 address of a name as dotted text; empty for an unknown name. The empty
// name gives LocalIPv4Address().
std::string ResolveIPv4(const std::string& name);

// The first IPv4 address of an up, non-loopback interface, preferring the one that
// carries the default route; "127.0.0.1" when there is none.
std::string LocalIPv4Address();

// Reverse name of a dotted IPv4 address; empty when it has none.
std::string ReverseName(const std::string& address);

class SystemResolver : public NameResolver {
 public:
  std::string ResolveHostName(const std::string& name) override { return ResolveIPv4(name); }
  std::string LocalHostAddress() override { return LocalIPv4Address(); }
};

}  // namespace korvane
