/*
 * Parses and formats IPv4 and IPv6 addresses, which IpAddress holds as network-order bytes.
 * ParseIpAddress picks the family by a colon, and the parsers fill the bytes through DottedValue
 * and hex groups. ToString writes the compressed text back, while Next steps through addresses and
 * IpRange::Count sizes a range.
 */
#include "core/ip_address.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace korvane {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsZoneChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
         c == '-';
}

// Four dotted decimal parts 0..255 of one to three digits. The dotted tail of an IPv6
// text is read as inet_pton reads it, without leading zeros ("0" itself is fine).
std::optional<std::uint32_t> DottedValue(std::string_view text, bool leadingZeros) {
  std::uint32_t value = 0;
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    // Width is checked before value, so "0255" fails; with leadingZeros false "01" fails while "0"
    // passes.
    if (part.size() > 3 || (!leadingZeros && part.size() > 1 && part[0] == '0')) return std::nullopt;
    const std::optional<std::uint64_t> n = ParseDecimal(part, 255);
    if (!n || ++parts > 4) return std::nullopt;
    value = (value << 8) | static_cast<std::uint32_t>(*n);
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  // Fewer than four parts, as in "1.2.3", is refused; more were refused above.
  if (parts != 4) return std::nullopt;
  return value;
}

std::string HexGroup(unsigned group) {
  char text[8];
  // Base 16 gives lowercase digits without leading zeros; a group is at most ffff, so eight chars
  // suffice.
  const auto end = std::to_chars(text, text + sizeof text, group, 16).ptr;
  return std::string(text, end);
}

std::string DottedText4(std::uint32_t a) {
  return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 255) + '.' + std::to_string((a >> 8) & 255) +
         '.' + std::to_string(a & 255);
}

}  // namespace

std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  // from_chars takes no sign, but would read nothing of "+1"; digits only is what passed.
  return value;
}

IpAddress IpAddress::V4(std::uint32_t hostOrder) {
  IpAddress a;
  a.family_ = Family::V4;
  a.bytes_[0] = static_cast<std::uint8_t>(hostOrder >> 24);
  a.bytes_[1] = static_cast<std::uint8_t>(hostOrder >> 16);
  a.bytes_[2] = static_cast<std::uint8_t>(hostOrder >> 8);
  a.bytes_[3] = static_cast<std::uint8_t>(hostOrder);
  return a;
}

IpAddress IpAddress::V6(const std::array<std::uint8_t, 16>& bytes, std::string_view zone) {
  IpAddress a;
  a.family_ = Family::V6;
  a.bytes_ = bytes;
  a.zone_ = std::string(zone);
  return a;
}

std::uint32_t IpAddress::V4Value() const {
  return (std::uint32_t{bytes_[0]} << 24) | (std::uint32_t{bytes_[1]} << 16) | (std::uint32_t{bytes_[2]} << 8) |
         bytes_[3];
}

std::string IpAddress::ToString() const {
  if (IsV4()) return DottedText4(V4Value());
  unsigned words[8];
  for (int i = 0; i < 8; ++i) words[i] = (unsigned{bytes_[2 * i]} << 8) | bytes_[2 * i + 1];
  // The longest run of two or more zero groups (the first of equals) becomes "::".
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (words[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && words[j] == 0) ++j;
    // Strict > keeps the earlier of equal runs, so 2001:db8:0:0:1:0:0:1 compresses its first pair
    // into "2001:db8::1:0:0:1".
    if (j - i > bestLength) bestStart = i, bestLength = j - i;
    i = j;
  }
  // A single zero group stays "0" rather than "::".
  if (bestLength < 2) bestStart = -1;
  std::string text;
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      // Skips the run; the loop's ++i lands on the first group after it.
      i += bestLength - 1;
      continue;
    }
    // No ':' before the group right after "::", which already ends in one.
    if (i > 0 && !(bestStart >= 0 && i == bestStart + bestLength)) text += ':';
    // IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) tails are dotted.
    if (i == 6 && bestStart == 0 &&
        (bestLength == 6 || (bestLength == 7 && words[7] != 1) || (bestLength == 5 && words[5] == 0xffff))) {
      text += DottedText4((std::uint32_t{words[6]} << 16) | words[7]);
      break;
    }
    text += HexGroup(words[i]);
  }
  if (!zone_.empty()) text += '%' + zone_;
  return text;
}

std::optional<IpAddress> IpAddress::Next() const {
  IpAddress next = *this;
  const int last = IsV4() ? 3 : 15;
  for (int i = last; i >= 0; --i)
    if (++next.bytes_[i] != 0) return next;
  return std::nullopt;
}

std::optional<IpAddress> ParseDottedV4(std::string_view text) {
  const std::optional<std::uint32_t> value = DottedValue(text, true);
  if (!value) return std::nullopt;
  return IpAddress::V4(*value);
}

std::optional<IpAddress> ParseIpv6(std::string_view text) {
  std::string_view zone;
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    zone = text.substr(percent + 1);
    text = text.substr(0, percent);
    // An empty zone after '%' or a character outside the zone set rejects the text.
    if (zone.empty() || !std::all_of(zone.begin(), zone.end(), IsZoneChar)) return std::nullopt;
  }
  std::array<std::uint8_t, 16> bytes{};
  int filled = 0;        // bytes written so far
  int gapAt = -1;        // where "::" stands, in bytes
  std::size_t i = 0;
  if (text.starts_with("::")) {
    gapAt = 0;
    i = 2;
  } else if (text.starts_with(':')) {
    return std::nullopt;
  }
  // After a leading "::" the text may end at once, so "::" alone is all zeros.
  bool expectGroup = gapAt != 0;  // after a single ':' a group must follow
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && IsHex(text[end])) ++end;
    if (end < text.size() && text[end] == '.') {
      // The dotted tail takes the last four bytes and ends the text.
      const std::optional<std::uint32_t> v4 = DottedValue(text.substr(i), false);
      if (!v4 || filled + 4 > 16) return std::nullopt;
      for (int k = 0; k < 4; ++k) bytes[filled++] = static_cast<std::uint8_t>(*v4 >> (24 - 8 * k));
      expectGroup = false;
      i = text.size();
      break;
    }
    // Refuses an empty group (":::"), more than four digits, or a ninth group.
    if (end == i || end - i > 4 || filled + 2 > 16) return std::nullopt;
    unsigned group = 0;
    // Cannot fail: the run is one to four hex digits, at most 0xffff.
    std::from_chars(text.data() + i, text.data() + end, group, 16);
    bytes[filled++] = static_cast<std::uint8_t>(group >> 8);
    bytes[filled++] = static_cast<std::uint8_t>(group);
    expectGroup = false;
    i = end;
    if (i == text.size()) break;
    if (text[i] != ':') return std::nullopt;
    if (i + 1 < text.size() && text[i + 1] == ':') {
      if (gapAt >= 0) return std::nullopt;
      gapAt = filled;
      i += 2;
    } else {
      ++i;
      expectGroup = true;
    }
  }
  // A text ending in a single ':' still owes a group, as in "1:2:".
  if (expectGroup) return std::nullopt;
  if (gapAt >= 0) {
    if (filled == 16) return std::nullopt;  // "::" must stand for at least one group
    // Example "fe80::1": filled is 4 and gapAt 2, so 00 01 move to bytes 14 and 15 and bytes 2 to
    // 13 are zeroed.
    std::move_backward(bytes.begin() + gapAt, bytes.begin() + filled, bytes.end());
    std::fill(bytes.begin() + gapAt, bytes.begin() + gapAt + (16 - filled), 0);
  } else if (filled != 16) {
    return std::nullopt;
  }
  return IpAddress::V6(bytes, zone);
}

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
  if (text.find(':') != std::string_view::npos) return ParseIpv6(text);
  return ParseDottedV4(text);
}

std::uint64_t IpRange::Count() const {
  if (First.IsV4()) return std::uint64_t{Last.V4Value()} - First.V4Value() + 1;
  const auto& a = First.V6Bytes();
  const auto& b = Last.V6Bytes();
  // Saturated once the difference needs more than 64 bits.
  for (int i = 0; i < 8; ++i)
    if (a[i] != b[i]) return std::numeric_limits<std::uint64_t>::max();
  std::uint64_t low = 0, high = 0;
  // Only the low eight bytes differ here, so each side fits one 64-bit value.
  for (int i = 8; i < 16; ++i) low = (low << 8) | a[i], high = (high << 8) | b[i];
  const std::uint64_t difference = high - low;
  // A difference of 2^64 - 1 means 2^64 addresses, which has no room, so it stays at the maximum.
  return difference == std::numeric_limits<std::uint64_t>::max() ? difference : difference + 1;
}

}  // namespace korvane
