#pragma once
// The socket address of an IpAddress, for the calls that take one (sendto, getnameinfo).
// Plain POSIX, no Qt.
#include <sys/socket.h>

#include "core/ip_address.h"

namespace korvane {

// `address` as a sockaddr_in or sockaddr_in6 in `storage`, with its length; an IPv6
// zone becomes the scope: an interface's name, or its index written in decimal. False
// when the zone names no interface.
bool SocketAddressOf(const IpAddress& address, sockaddr_storage& storage, socklen_t& length);

}  // namespace korvane
