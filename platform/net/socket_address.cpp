#include "platform/net/socket_address.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace korvane {

bool SocketAddressOf(const IpAddress& address, sockaddr_storage& storage, socklen_t& length) {
  storage = {};
  if (address.IsV4()) {
    auto* sa = reinterpret_cast<sockaddr_in*>(&storage);
    sa->sin_family = AF_INET;
    sa->sin_addr.s_addr = htonl(address.V4Value());
    length = sizeof *sa;
    return true;
  }
  auto* sa = reinterpret_cast<sockaddr_in6*>(&storage);
  sa->sin6_family = AF_INET6;
  std::memcpy(sa->sin6_addr.s6_addr, address.V6Bytes().data(), 16);
  length = sizeof *sa;
  if (address.Zone().empty()) return true;
  const std::optional<std::uint64_t> index = ParseDecimal(address.Zone(), 0xFFFFFFFFu);
  sa->sin6_scope_id = index ? static_cast<std::uint32_t>(*index) : ::if_nametoindex(address.Zone().c_str());
  return sa->sin6_scope_id != 0;
}

}  // namespace korvane
