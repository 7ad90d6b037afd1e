#pragma once
// The hardware address of the interface that holds a local IPv4 address. Plain POSIX
// (getifaddrs), no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct LocalInterface {
  std::string Name;                            // interface name ("eth0"), alias label removed
  std::vector<std::uint8_t> HardwareAddress;   // its link-layer address; empty when it has none
};

// The interface that holds `ipv4` (dotted text) among this machine's addresses, with its
// link-layer address; nullopt when no interface holds it (or the text is no address).
std::optional<LocalInterface> InterfaceHoldingAddress(const std::string& ipv4);

}  // namespace korvane
