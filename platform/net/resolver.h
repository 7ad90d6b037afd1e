#pragma once
// Name resolution through the system resolver. Forward lookups keep the order in which
// the resolver lists a name's addresses (the first listed one wins).
#include <cstdint>
#include <optional>
#include <string>

#include "core/ip_address.h"
#include "platform/net/echo_probe.h"

namespace korvane {

// First IPv4 address of a name; nullopt for an unknown name. Text written as a dotted
// address is read as one (every part decimal), without a lookup: nullopt when it is
// malformed. The empty name gives LocalIPv4Address().
std::optional<IpAddress> ResolveIPv4(const std::string& name);

// Which family a name may resolve to.
enum class AddressFamilyChoice : std::uint8_t {
  Any,  // IPv4 first: an IPv6 address only when written as one
  V4,   // IPv4 only (-4)
  V6,   // IPv6 only (-6): a name's first IPv6 address
};

// The address of a target as ping takes it: text with a colon is an IPv6 address
// (inet_pton's forms, with a zone where one is needed: fe80::1%eth0), never read by the
// dotted rules, and no IPv4-mapped one; anything else goes to ResolveIPv4, unless `family`
// asks for IPv6, when a name's first IPv6 address is taken. nullopt for what is not an
// address of the family asked for, and for an unknown name.
std::optional<IpAddress> ResolveHost(const std::string& name, AddressFamilyChoice family = AddressFamilyChoice::Any);

// The first IPv4 address of an up, non-loopback interface, preferring the one that
// carries the default route; 127.0.0.1 when there is none.
IpAddress LocalIPv4Address();

// Reverse name of an address of either family (an IPv6 zone names the interface);
// empty when it has none, or when the zone names no interface.
std::string ReverseName(const IpAddress& address);

class SystemResolver : public NameResolver {
 public:
  explicit SystemResolver(AddressFamilyChoice family = AddressFamilyChoice::Any) : family_(family) {}
  std::optional<IpAddress> ResolveHostName(const std::string& name) override { return ResolveHost(name, family_); }
  IpAddress LocalHostAddress() override { return LocalIPv4Address(); }
  bool IPv4Allowed() const override { return family_ != AddressFamilyChoice::V6; }

 private:
  AddressFamilyChoice family_;
};

}  // namespace korvane
