#pragma once
// A host's adapter address from its NetBIOS node status, asked over UDP. Plain C++ and
// POSIX (no Qt), for the scan worker.
#include <string>

#include "core/ip_address.h"

namespace korvane {

inline constexpr int NodeStatusWaitMs = 1000;  // one request; the answer must come within this

// The adapter address of `address` from its NetBIOS node status, as "00-1A-2B-3C-4D-5E";
// empty when no well-formed answer comes within `waitMs`, or when the answer names no
// adapter (a unit ID of six zero bytes). NetBIOS runs over IPv4 only: an IPv6 address,
// like 0.0.0.0, gives empty text at once and nothing is sent.
std::string QueryAdapterMac(const IpAddress& address, int waitMs = NodeStatusWaitMs);

}  // namespace korvane
