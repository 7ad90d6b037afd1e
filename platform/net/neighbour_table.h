#pragma once
// The kernel's neighbour table (ARP for IPv4, neighbour discovery for IPv6), read over
// rtnetlink, and a way to make the kernel resolve an IPv4 neighbour. Plain C++ and
// POSIX (no Qt), so the scan worker can use it too; no OS header here, so engines can
// include it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ip_address.h"
#include "core/result.h"

namespace korvane {

// The kernel's state of an entry (its NUD state). Only Reachable, Stale, Delay, Probe
// and Permanent entries hold a link-layer address the kernel currently trusts.
enum class NeighbourState : std::uint8_t {
  None,        // no state (or none this program knows)
  Incomplete,  // resolution asked, no answer yet
  Reachable,   // confirmed recently
  Stale,       // known, not confirmed recently
  Delay,       // stale and in use; confirmation is due
  Probe,       // being confirmed
  Failed,      // resolution gave up
  NoArp,       // needs no resolution (multicast, broadcast, point-to-point links)
  Permanent,   // set by an administrator
};

// One entry of the table.
struct Neighbour {
  IpAddress Address;                     // IPv4 or IPv6, without a zone (InterfaceIndex says where)
  int InterfaceIndex = 0;
  std::string InterfaceName;             // empty when the interface is gone meanwhile
  std::vector<std::uint8_t> LinkAddress; // the MAC on Ethernet; empty when the entry has none
  NeighbourState State = NeighbourState::None;
  bool operator==(const Neighbour&) const = default;
};

// "REACHABLE", "STALE", ... as iproute2 prints the state; "NONE" for None.
const char* NeighbourStateName(NeighbourState state);

// True for the states whose link-layer address the kernel currently trusts, and which
// "ip neigh show" lists: Reachable, Stale, Delay, Probe, Permanent.
bool IsResolvedState(NeighbourState state);

// Which families a read covers.
enum class NeighbourFamilies : std::uint8_t { IPv4, IPv6, Both };

// The most entries one read returns: four times the addresses of the largest scan, far
// beyond the kernel's default limit (1024 per family), at most some 20 MB.
inline constexpr std::size_t MaxNeighbourTableEntries = 131072;

// The entries of the kernel's table for the families asked, IPv4 first, each family in
// the kernel's order. At most `maxEntries` come back (the first ones); interface names
// are looked up by index. Fails when the table cannot be read (no netlink socket, an
// error from the kernel, no answer within a few seconds).
Result<std::vector<Neighbour>> ReadNeighbourTable(NeighbourFamilies families = NeighbourFamilies::Both,
                                                  std::size_t maxEntries = MaxNeighbourTableEntries);

// Asks the kernel to resolve the link-layer address of an IPv4 `address` without
// privileges; the entry shows in the table once the neighbour answers (or as Incomplete,
// then Failed, when nobody does). One empty datagram goes to that address and to no
// other; for an address off the link the kernel resolves the gateway instead. Refuses
// 0.0.0.0/8, multicast and broadcast addresses (a datagram there would reach others),
// and IPv6 addresses for now, sending nothing.
Status ResolveNeighbour(const IpAddress& address);

// ---------------------------------------------------------------------------------------
// The netlink side, open for tests: the parsing of one received buffer of a dump.

// What one buffer of a dump told.
struct NeighbourDumpPart {
  bool Done = false;         // the dump's end came: nothing more is to be read
  bool Interrupted = false;  // the kernel marked a message: the table changed during the dump
};

// Reads the netlink messages in `buffer` (one datagram of an RTM_GETNEIGH dump) and
// appends an entry for each well-formed RTM_NEWNEIGH of IPv4 or IPv6 to `entries`, at
// most until `entries` holds `maxEntries`. Messages of other types or sequence numbers
// are passed over, as are neighbour messages that are malformed (a truncated attribute,
// an address of the wrong length, no address) or of another family. Interface names are
// left empty. Fails on an error message from the kernel or a message header that does
// not fit in the buffer.
Result<NeighbourDumpPart> ParseNeighbourMessages(std::span<const std::uint8_t> buffer, std::uint32_t sequence,
                                                 std::vector<Neighbour>& entries,
                                                 std::size_t maxEntries = MaxNeighbourTableEntries);

}  // namespace korvane
