#pragma once
// Reading MAC addresses out of the text that neighbour-table and name-status commands
// print, and the caption that ends a scan's lookups. No Qt, no OS calls.
//
// Two layouts are read:
// - the Windows one ("arp -a", "nbtstat -a"), with its fixed offsets, kept so that text
//   in that layout (pasted, or from a Windows host) reads the same everywhere;
// - the Linux one, "ip -4 neigh show" from iproute2, as the console panel shows it (the
//   scanner reads the kernel's table itself, platform/net/neighbour_table.h).
// MACs come out as six upper-case pairs joined by "-" ("00-14-BF-3A-2C-11").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text_trim.h"

namespace korvane {

// ---------------------------------------------------------------------------------------
// Windows layout

// 0-based offset where the search for an address starts: the first line of "arp -a"
// names the interface's own address, which must not count as a neighbour. So an
// address met only in the first 59 characters is not found.
inline constexpr std::size_t ArpSearchStart = 59;
// Characters after "address + 4 spaces" that hold the MAC column.
inline constexpr std::size_t ArpCandidateLength = 27;
// "MAC ADDRESS = 00-0C-29-4F-8E-35" is 31 characters; its last 17 are the MAC.
inline constexpr std::size_t NbtMacLineLength = 31;
inline constexpr std::size_t NbtMacLength = 17;

// True when `text` matches "*-*-*-*-*-*": it holds at least five hyphens.
bool HasFiveHyphens(std::string_view text);

// ASCII upper case; other bytes unchanged.
std::string UpperAscii(std::string_view text);

// The MAC of `address` in Windows "arp -a" output, or empty text. The key is the
// address followed by four spaces (so 10.0.0.1 does not match 10.0.0.15), searched from
// ArpSearchStart; the 27 characters after the key, trimmed of spaces, are the candidate,
// which counts when it matches "*-*-*-*-*-*" and comes back in upper case.
std::string FindMacInArpOutput(std::string_view output, std::string_view address);

// The local MAC in Windows "nbtstat -a" output:
// - nullopt when "MAC ADDRESS" (any case) does not occur, or the 31 characters from
//   there, trimmed of spaces, are fewer than 31: nothing is known, nothing changes;
// - else the last 17 of them in upper case when they match "*-*-*-*-*-*", or empty
//   text when they do not (the row's MAC is then cleared).
std::optional<std::string> FindMacInNbtstatOutput(std::string_view output);

// ---------------------------------------------------------------------------------------
// Linux layout: "ip -4 neigh show"
//
//   192.168.1.1 dev eth0 lladdr 00:14:bf:3a:2c:11 REACHABLE
//   192.168.1.7 dev eth0 lladdr 00:14:bf:3a:2c:17 router STALE
//   192.168.1.9 dev eth0 INCOMPLETE
//   192.168.1.5 dev eth0 lladdr 00:14:bf:3a:2c:15 FAILED

// One usable neighbour: its address as printed and its MAC ("00-14-BF-3A-2C-11").
struct NeighbourEntry {
  std::string Address;
  std::string Mac;
  bool operator==(const NeighbourEntry&) const = default;
};

// The usable entries of the table, in the order printed. A line counts when it has an
// "lladdr" of six hexadecimal pairs and no INCOMPLETE or FAILED state (a failed entry
// may still print the address it once had, which is no longer known to be right).
// The words after "dev", "master", "proto" and "vrf" are names, never read as states.
std::vector<NeighbourEntry> ParseNeighbourTable(std::string_view output);

// Address -> MAC for every usable entry; an address listed twice (on two interfaces)
// keeps its first MAC.
std::unordered_map<std::string, std::string> NeighbourMacs(std::string_view output);

// "aa:bb:cc:dd:ee:ff" -> "AA-BB-CC-DD-EE-FF"; empty unless the text is exactly six
// pairs of hexadecimal digits joined by ":".
std::string MacFromColonText(std::string_view text);

// Six bytes as a MAC text, "AA-BB-CC-DD-EE-FF", whatever they are; empty for any other
// length.
std::string MacText(std::span<const std::uint8_t> bytes);

// A link-layer address as a MAC text: six bytes -> "AA-BB-CC-DD-EE-FF". Empty for any
// other length and for six zero bytes (the loopback interface's "address").
std::string MacFromHardwareAddress(std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------------------------------
// Finished caption

inline constexpr std::int32_t SecondsPerDay = 86400;

// Seconds from the scan's start to now, both as time of day in seconds. A scan that ran
// over midnight has a smaller `nowSecond`: a day is added, so the true elapsed time
// shows instead of a negative number. (A scan longer than a day cannot be told from
// times of day; it shows the elapsed time modulo one day.)
std::int32_t ElapsedScanSeconds(std::int32_t startSecond, std::int32_t nowSecond);

// "Scanning finished:   " + seconds + "  Second    ".
std::string ScanFinishedCaption(std::int32_t seconds);

}  // namespace korvane
