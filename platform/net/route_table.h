#pragma once
// The kernel's IPv4 routes (the local and main tables) over rtnetlink, so a scan can
// tell which addresses are on a directly connected subnet and which lie behind a
// router (core/liveness.h chooses). Plain C++ and POSIX, no Qt.
#include <cstdint>
#include <span>
#include <vector>

#include "core/liveness.h"
#include "core/result.h"

namespace korvane {

// The routes of the local and main tables. Fails when the table cannot be read.
Result<std::vector<RouteEntry>> ReadRouteTable();

// Parsing of one datagram of an RTM_GETROUTE dump, open for tests: appends an entry for
// each well-formed IPv4 RTM_NEWROUTE of the local or main table; other messages are
// passed over. Done when the dump's end came. Fails on an error from the kernel.
struct RouteDumpPart {
  bool Done = false;
  bool Interrupted = false;
};
Result<RouteDumpPart> ParseRouteMessages(std::span<const std::uint8_t> buffer, std::uint32_t sequence,
                                         std::vector<RouteEntry>& routes);

// The most routes one read keeps; a full Internet table is far larger, and a scanner
// host with one has no use for the second look anyway.
inline constexpr std::size_t MaxRouteEntries = 65536;

}  // namespace korvane
