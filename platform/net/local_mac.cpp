/*
 * Finds the interface holding an IPv4 address in two passes over one getifaddrs list: the first
 * matches AF_INET entries by address and takes that entry's name, the second reads the link-layer
 * address from the AF_PACKET entry of that name.
 */
#include "platform/net/local_mac.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace korvane {

std::optional<LocalInterface> InterfaceHoldingAddress(const std::string& ipv4) {
  in_addr wanted{};
  // Text that is not a dotted IPv4 address returns before the interface list is read.
  if (::inet_pton(AF_INET, ipv4.c_str(), &wanted) != 1) return std::nullopt;

  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  // Frees the list on every return below, including the early nullopt.
  const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, ::freeifaddrs);

  std::optional<LocalInterface> found;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_name == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (in->sin_addr.s_addr != wanted.s_addr) continue;
    std::string name = a->ifa_name;
    // An address added with a label ("eth0:1") lives on the interface before the ":".
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    found = LocalInterface{std::move(name), {}};
    break;
  }
  if (!found) return std::nullopt;

  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_name == nullptr || a->ifa_addr->sa_family != AF_PACKET) continue;
    if (found->Name != a->ifa_name) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    // Clamps the reported length to the 8-byte sll_addr array, so a larger sll_halen cannot read
    // past it.
    const std::size_t length = std::min<std::size_t>(ll->sll_halen, sizeof ll->sll_addr);
    found->HardwareAddress.assign(ll->sll_addr, ll->sll_addr + length);
    break;
  }
  // An interface with no AF_PACKET entry comes back with an empty HardwareAddress.
  return found;
}

}  // namespace korvane
