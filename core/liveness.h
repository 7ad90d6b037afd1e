#pragma once
// Finding hosts that ignore echo: which path an address takes (on the link, so ARP can
// ask for it, or behind a router, so TCP can), the wait derived from the round trips
// seen, and the TCP port list. Pure logic; the route table comes from platform/.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"
#include "core/result.h"

namespace korvane {

// ---------------------------------------------------------------------------------------
// Routes

enum class RouteType : std::uint8_t {
  Unicast,      // a normal route: on the link, or through its gateway
  Local,        // an address of this machine
  Broadcast,    // a broadcast address of a local subnet
  Unreachable,  // unreachable, blackhole or prohibit: nothing leaves
  Other,        // multicast, anycast, NAT, ...
};

// One IPv4 route as the kernel's table holds it.
struct RouteEntry {
  IpAddress Destination;        // the prefix's first address
  int PrefixLength = 0;         // 0..32
  bool HasGateway = false;      // goes through a router
  int InterfaceIndex = 0;       // the output interface, 0 when none
  IpAddress PreferredSource;    // 0.0.0.0 when the route names none
  RouteType Type = RouteType::Unicast;
  std::uint32_t Priority = 0;   // the metric: lower wins among equal prefixes
  std::uint32_t Table = 254;    // 255 local, 254 main
  bool operator==(const RouteEntry&) const = default;
};

inline constexpr std::uint32_t LocalRouteTable = 255;
inline constexpr std::uint32_t MainRouteTable = 254;

// Where packets to an address go.
struct RoutePath {
  enum class Kind : std::uint8_t {
    OnLink,   // a directly connected subnet: the neighbour answers ARP
    Gateway,  // through a router
    Local,    // this machine (or a local broadcast address): echo tells all
    None,     // no route, or one that sends nothing
  };
  Kind What = Kind::None;
  int InterfaceIndex = 0;
  IpAddress Source;  // the source address to use on the link (OnLink), 0.0.0.0 unknown
  bool operator==(const RoutePath&) const = default;
};

// The kernel's choice for an IPv4 address under its default rules: the local table
// first, then the main table, each by the longest prefix and then the lowest metric.
// Policy rules and other tables are not consulted.
RoutePath ChoosePath(const std::vector<RouteEntry>& routes, const IpAddress& address);

// ---------------------------------------------------------------------------------------
// The adaptive wait

// The shortest wait the adaptive time-out comes down to, however quick the network.
inline constexpr std::int64_t MinAdaptiveTimeoutNs = 100'000'000;

// Smoothed round trip and its variation as TCP keeps them (RFC 6298): the wait is the
// smoothed RTT plus four times the variation, floored at MinAdaptiveTimeoutNs and capped
// at the user's time-out. Before the first sample, the cap.
class RttEstimator {
 public:
  void Observe(std::int64_t rttNs);
  std::int64_t TimeoutNs(std::int64_t capNs) const;
  bool HasSample() const { return samples_ > 0; }
  std::int64_t SmoothedNs() const { return srttNs_; }
  std::int64_t VariationNs() const { return rttvarNs_; }

 private:
  std::int64_t srttNs_ = 0;
  std::int64_t rttvarNs_ = 0;
  std::int64_t samples_ = 0;
};

// ---------------------------------------------------------------------------------------
// TCP ports

// 443, 80, 22, 445, 3389: web, shell and the two Windows services firewalls leave open.
std::vector<std::uint16_t> DefaultTcpPorts();
inline constexpr std::size_t MaxTcpPorts = 16;

// "443,80,22": 1..MaxTcpPorts distinct ports 1..65535, comma-separated, spaces allowed
// around them; order kept.
Result<std::vector<std::uint16_t>> ParseTcpPorts(std::string_view text);

// How a row's liveness was learnt, as korvane-cli's JSON "via" gives it.
inline constexpr std::string_view ViaEcho = "echo";
inline constexpr std::string_view ViaArp = "arp";
std::string ViaTcp(std::uint16_t port, bool refused);  // "tcp:443", "tcp-rst:22"

}  // namespace korvane
