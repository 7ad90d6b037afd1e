#pragma once
// One IP address, IPv4 or IPv6: what engines and platform/ pass around instead of text.
// Text is read once, at the edge, by the parsers below, and made again only for display.
// No Qt, no OS calls (the parser and the formatter give what inet_pton and inet_ntop give,
// which a platform test checks).
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class IpAddress {
 public:
  enum class Family : std::uint8_t { V4, V6 };

  // 0.0.0.0.
  IpAddress() = default;
  // An IPv4 address from its value in host byte order (10.0.0.1 is 0x0A000001).
  static IpAddress V4(std::uint32_t hostOrder);
  // An IPv6 address from its 16 bytes in network order, with the zone (the interface a
  // link-local address is on: "eth0" or "3") or none.
  static IpAddress V6(const std::array<std::uint8_t, 16>& bytes, std::string_view zone = {});

  Family family() const { return family_; }
  bool IsV4() const { return family_ == Family::V4; }
  bool IsV6() const { return family_ == Family::V6; }
  // IPv4 only: the value in host byte order.
  std::uint32_t V4Value() const;
  // IPv6 only: the 16 bytes in network order.
  const std::array<std::uint8_t, 16>& V6Bytes() const { return bytes_; }
  // IPv6 only: the zone after '%', empty when none was given.
  const std::string& Zone() const { return zone_; }

  // "192.168.1.20"; "fd77:1::1", "::ffff:10.0.0.1", "fe80::1%eth0" (RFC 5952 forms).
  std::string ToString() const;
  // The next address of the same family (the zone kept); nullopt after the last one.
  std::optional<IpAddress> Next() const;

  // IPv4 before IPv6, then by value, then by zone.
  friend std::strong_ordering operator<=>(const IpAddress&, const IpAddress&) = default;
  friend bool operator==(const IpAddress&, const IpAddress&) = default;

 private:
  Family family_ = Family::V4;
  std::array<std::uint8_t, 16> bytes_{};  // IPv4: the first four, network order
  std::string zone_;
};

// Four decimal parts 0..255 of one to three digits each, nothing else ("010" is 10,
// never octal; no spaces, no missing part).
std::optional<IpAddress> ParseDottedV4(std::string_view text);

// An IPv6 address as inet_pton(AF_INET6) reads it (hex groups, one "::", a dotted IPv4
// tail), optionally followed by "%ZONE" (letters, digits, '.', '_', '-').
std::optional<IpAddress> ParseIpv6(std::string_view text);

// A text with a colon is IPv6 (ParseIpv6), any other ParseDottedV4.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

// A run of decimal digits, the whole of `text`, that fits `max`; nullopt otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view text, std::uint64_t max);

// Both ends included, of one family; First <= Last.
struct IpRange {
  IpAddress First;
  IpAddress Last;
  // How many addresses, saturated at the largest value (an IPv6 /64 holds more).
  std::uint64_t Count() const;
  bool operator==(const IpRange&) const = default;
};

}  // namespace korvane
