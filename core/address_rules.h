#pragma once
// Rules for typed address texts and the order of saved entries. Pure text functions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"
#include "core/text_trim.h"

namespace korvane {

// Returned by ValidateTarget for a text that is not written as a dotted address at all
// (a host name or URL). Only ever compared for equality; never shown or stored.
inline constexpr std::string_view InvalidAddressMarker = "%#@24r5*";


// Lenient check: the normal form of a dotted IPv4 address, empty text for a malformed
// dotted address, or InvalidAddressMarker for text not written as an address.
std::string ValidateTarget(std::string_view text);

// Strict check: the normal form, or empty text.
std::string ValidateAddress(std::string_view text);

// One address part filled on the left with zeros ("5" -> "005", "05" -> "0005").
std::string PadOctetText(std::string_view part);

// Sort key of one trimmed list entry; nullopt when the entry is digits and dots but not
// a usable four-part number ("1.2.3", "1..2.3.4", a part above 32767).
std::optional<std::string> AddressSortKey(std::string_view entry);

// Ascending by AddressSortKey, an exchange sort in place. Returns false (and stops)
// when a key cannot be computed.
bool SortAddressEntries(std::vector<std::string>& entries);

// The loaders' sort: the same key order as SortAddressEntries, but an entry whose key
// cannot be computed ("1.2.3") sorts by its own text instead of failing the whole list.
// Short lists keep the exchange sort's exact result; long ones are sorted stably by key
// in O(n log n), which gives the same order wherever the keys differ.
void SortListEntries(std::vector<std::string>& entries);

// The address a typed target stands for, read by the window's rules: every part as
// decimal, as ValidateTarget reads it (never octal or hexadecimal). nullopt for text that
// is not a well-formed address, and for 255.255.255.255.
std::optional<IpAddress> TargetAddress(std::string_view text);

// A target of either family: text with a colon is IPv6 (ParseIpv6, after the spaces
// around it are trimmed), any other is read by TargetAddress.
std::optional<IpAddress> TargetAddressOfEitherFamily(std::string_view text);

// Dotted text of a host-order IPv4 address ("192.168.1.20").
std::string DottedText(std::uint32_t address);

}  // namespace korvane
