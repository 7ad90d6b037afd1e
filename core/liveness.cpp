/*
 * Chooses how an IPv4 address is reached from a route list, keeps a smoothed round-trip estimate
 * that becomes a reply timeout, and parses the TCP port list and names TCP results. Route choice
 * looks at the local table first, then the main table, each by longest matching prefix.
 */
#include "core/liveness.h"

#include <algorithm>
#include <cstdlib>

#include "core/text_trim.h"

namespace korvane {
namespace {

bool Contains(const RouteEntry& route, std::uint32_t address) {
  if (!route.Destination.IsV4() || route.PrefixLength < 0 || route.PrefixLength > 32) return false;
  if (route.PrefixLength == 0) return true;
  // A /32 prefix is handled apart because shifting a 32-bit value by 32 is undefined. For /24 the
  // mask is ~(0xFFFFFFFF >> 24) = 0xFFFFFF00.
  const std::uint32_t mask = route.PrefixLength == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> route.PrefixLength);
  return (route.Destination.V4Value() & mask) == (address & mask);
}

// The best route of one table for the address, or nullptr.
const RouteEntry* Best(const std::vector<RouteEntry>& routes, std::uint32_t table, std::uint32_t address) {
  const RouteEntry* best = nullptr;
  for (const RouteEntry& r : routes) {
    if (r.Table != table || !Contains(r, address)) continue;
    // The longest prefix wins. On equal length the lower Priority wins, and on a full tie the
    // route listed first stays.
    if (!best || r.PrefixLength > best->PrefixLength ||
        (r.PrefixLength == best->PrefixLength && r.Priority < best->Priority))
      best = &r;
  }
  return best;
}

}  // namespace

RoutePath ChoosePath(const std::vector<RouteEntry>& routes, const IpAddress& address) {
  if (!address.IsV4()) return {};
  const std::uint32_t a = address.V4Value();
  if (const RouteEntry* local = Best(routes, LocalRouteTable, a)) {
    // A local-table route of any other type does not decide, and the main table is looked up next.
    if (local->Type == RouteType::Local || local->Type == RouteType::Broadcast)
      return {RoutePath::Kind::Local, local->InterfaceIndex, {}};
  }
  const RouteEntry* route = Best(routes, MainRouteTable, a);
  if (!route || route->Type != RouteType::Unicast) return {};
  if (route->HasGateway) return {RoutePath::Kind::Gateway, route->InterfaceIndex, route->PreferredSource};
  return {RoutePath::Kind::OnLink, route->InterfaceIndex, route->PreferredSource};
}

void RttEstimator::Observe(std::int64_t rttNs) {
  rttNs = std::max<std::int64_t>(rttNs, 0);
  // Example with samples 100 then 60: the first sample sets srtt to 100 and rttvar to 50. The
  // second gives rttvar (150 + 40) / 4 = 47 and srtt (700 + 60) / 8 = 95, since integer division
  // truncates.
  if (samples_++ == 0) {
    srttNs_ = rttNs;
    rttvarNs_ = rttNs / 2;
    return;
  }
  // RFC 6298: beta 1/4, alpha 1/8, the variation updated from the old mean.
  rttvarNs_ = (3 * rttvarNs_ + std::llabs(srttNs_ - rttNs)) / 4;
  srttNs_ = (7 * srttNs_ + rttNs) / 8;
}

std::int64_t RttEstimator::TimeoutNs(std::int64_t capNs) const {
  capNs = std::max<std::int64_t>(capNs, 1);
  if (samples_ == 0) return capNs;
  // In the example, 95 + 4 * 47 = 283. That value is raised to MinAdaptiveTimeoutNs if it is lower
  // and cut to capNs if it is higher.
  const std::int64_t wait = std::max(srttNs_ + 4 * rttvarNs_, MinAdaptiveTimeoutNs);
  return std::min(wait, capNs);
}

std::vector<std::uint16_t> DefaultTcpPorts() { return {443, 80, 22, 445, 3389}; }

Result<std::vector<std::uint16_t>> ParseTcpPorts(std::string_view text) {
  std::vector<std::uint16_t> ports;
  std::size_t start = 0;
  // Using <= lets the item after the last comma be read. Empty text or a trailing comma therefore
  // yields an empty item, which goes through the same check.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = SpaceTrimmed(text.substr(start, comma - start));
    const std::optional<std::uint64_t> port = ParseDecimal(item, 65535);
    if (!port || *port == 0)
      return Fail("a TCP port is a whole number from 1 to 65535, and the list is comma-separated (443,80,22)");
    // Duplicates are dropped and first order is kept, so "443,443" yields one port and counts once
    // toward the limit.
    if (std::find(ports.begin(), ports.end(), *port) == ports.end()) ports.push_back(static_cast<std::uint16_t>(*port));
    if (ports.size() > MaxTcpPorts) return Fail("at most 16 TCP ports can be tried");
    start = comma + 1;
  }
  return ports;
}

std::string ViaTcp(std::uint16_t port, bool refused) {
  // Example: port 443 with refused set gives "tcp-rst:443".
  return std::string(refused ? "tcp-rst:" : "tcp:") + std::to_string(port);
}

}  // namespace korvane
