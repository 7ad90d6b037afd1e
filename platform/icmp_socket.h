#pragma once
// Opening an ICMP socket and the reply options every echo sender sets on it: the
// unprivileged datagram socket where net.ipv4.ping_group_range allows it, else the raw
// socket (root, or CAP_NET_RAW, also when the binary holds it only as a permitted file
// capability: setcap cap_net_raw+p, as a distribution installs it).

namespace korvane {

enum class IcmpSocketKind { Auto, Datagram, Raw };

// socket(AF_INET, SOCK_RAW | flags, IPPROTO_ICMP). When the process holds CAP_NET_RAW
// permitted but not effective, it is made effective for this call only and dropped
// again, so the rest of the program runs without it. On failure errno is socket()'s.
int OpenRawIcmpSocket(int flags);

// A socket of the requested kind (Auto: datagram, else raw) with the extra socket()
// `flags`; `raw` tells which kind it is. On failure -1, and `error` holds the errno of
// the last attempt.
int OpenIcmpSocket(IcmpSocketKind kind, int flags, bool& raw, int& error);

// What a reader of replies needs on either kind: the kernel's arrival time of each
// message; on a raw socket a filter that lets only replies and the errors that can
// answer an echo wake it; on a datagram socket the reply's TTL and the ICMP errors
// (without them an unreachable host would look like a time-out).
void SetReplyOptions(int fd, bool raw);

}  // namespace korvane
