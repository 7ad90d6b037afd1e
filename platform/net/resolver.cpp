#include "platform/net/resolver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/address_rules.h"
#include "platform/net/socket_address.h"

namespace korvane {
namespace {

// Interface of the default route, from the kernel's IPv4 routing table; empty when there
// is none. Of several default routes the one with the lowest metric wins.
std::string DefaultRouteInterface() {
  std::ifstream in("/proc/net/route");
  std::string line;
  std::getline(in, line);  // column titles
  std::string best;
  unsigned long bestMetric = ~0ul;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface;
    unsigned long destination = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
    fields >> iface >> std::hex >> destination >> gateway >> flags >> std::dec >> refcnt >> use >> metric >>
        std::hex >> mask;
    if (!fields) continue;
    if (destination != 0 || mask != 0 || !(flags & RTF_UP)) continue;
    if (best.empty() || metric < bestMetric) {
      best = iface;
      bestMetric = metric;
    }
  }
  return best;
}

IpAddress FromNetwork(const in_addr& a) { return IpAddress::V4(ntohl(a.s_addr)); }

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// A name's first address of `family` (AF_INET or AF_INET6) in the order the name service
// lists them: gethostbyname2_r keeps that order, where getaddrinfo would re-sort them by
// destination-address selection rules (an on-link address jumps ahead), so "the first
// address" would not be the first one listed.
std::optional<IpAddress> FirstListedAddress(const std::string& name, int family) {
  std::vector<char> scratch(2048);
  hostent entry{};
  hostent* found = nullptr;
  int lookupError = 0;
  for (;;) {
    const int rc = ::gethostbyname2_r(name.c_str(), family, &entry, scratch.data(), scratch.size(), &found,
                                      &lookupError);
    if (rc == ERANGE && scratch.size() < (1u << 20)) {
      scratch.resize(scratch.size() * 2);
      continue;
    }
    if (rc != 0) return std::nullopt;
    break;
  }
  const int length = family == AF_INET ? 4 : 16;
  if (!found || found->h_addrtype != family || found->h_length != length || !found->h_addr_list ||
      !found->h_addr_list[0])
    return std::nullopt;
  if (family == AF_INET) {
    in_addr first{};
    std::memcpy(&first, found->h_addr_list[0], sizeof first);
    return FromNetwork(first);
  }
  std::array<std::uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), found->h_addr_list[0], 16);
  return IpAddress::V6(bytes);
}

}  // namespace

std::optional<IpAddress> ResolveIPv4(const std::string& name) {
  if (name.empty()) return LocalIPv4Address();
  if (HasNul(name)) return std::nullopt;  // the C resolver would look up only the part before it
  // Text written as a dotted address is one: read each part as decimal, as the rest of
  // the program does, instead of letting the C library read "010" as octal or wrap
  // "1.2.3.300" into some other address.
  const std::string normal = ValidateTarget(name);
  if (normal != InvalidAddressMarker) return ParseDottedV4(normal);  // none for malformed text

  return FirstListedAddress(name, AF_INET);
}

namespace {

bool IsMappedV4(const IpAddress& address) {
  const auto& b = address.V6Bytes();
  return std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) && b[10] == 0xFF &&
         b[11] == 0xFF;
}

// A name's first IPv6 address, in the order the name service lists them.
std::optional<IpAddress> FirstIPv6Of(const std::string& name) {
  const std::optional<IpAddress> address = FirstListedAddress(name, AF_INET6);
  if (!address) return std::nullopt;
  // Resolvers set to map IPv4 answers give those as IPv6: they are none.
  if (IsMappedV4(*address)) return std::nullopt;
  return address;
}

}  // namespace

std::optional<IpAddress> ResolveHost(const std::string& name, AddressFamilyChoice family) {
  if (HasNul(name)) return std::nullopt;
  if (name.find(':') != std::string::npos) {
    if (family == AddressFamilyChoice::V4) return std::nullopt;
    const std::optional<IpAddress> literal = ParseIpv6(name);
    // An IPv4 address written as a mapped IPv6 one is neither: the dotted rules decide
    // what an IPv4 address is.
    if (!literal || IsMappedV4(*literal)) return std::nullopt;
    // A zone must name an interface of this machine.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (!SocketAddressOf(*literal, storage, length)) return std::nullopt;
    return literal;
  }
  if (family != AddressFamilyChoice::V6) return ResolveIPv4(name);
  // IPv6 only: a dotted address is none, and this machine has no one IPv6 address.
  if (name.empty() || ValidateTarget(name) != InvalidAddressMarker) return std::nullopt;
  return FirstIPv6Of(name);
}

IpAddress LocalIPv4Address() {
  const IpAddress loopback = IpAddress::V4(INADDR_LOOPBACK);
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return loopback;
  const std::string preferred = DefaultRouteInterface();
  std::optional<IpAddress> first;
  std::optional<IpAddress> result;
  for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
    if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
    const IpAddress address = FromNetwork(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr);
    if (!preferred.empty() && ifa->ifa_name && preferred == ifa->ifa_name) {
      result = address;
      break;
    }
    if (!first) first = address;
  }
  ::freeifaddrs(list);
  return result ? *result : first.value_or(loopback);
}

std::string ReverseName(const IpAddress& address) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (!SocketAddressOf(address, storage, length)) return {};
  char host[NI_MAXHOST];
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&storage), length, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return {};
  return host;
}

}  // namespace korvane
