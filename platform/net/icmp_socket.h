#pragma once
// Opening an ICMP socket and the reply options every echo sender sets on it: the
// unprivileged datagram socket where net.ipv4.ping_group_range allows it, else the raw
// socket (root, or CAP_NET_RAW). A program that holds CAP_NET_RAW only from its file
// opens its raw sockets at start and gives the capability up (start_privileges.h); the
// raw sockets asked for later come from what it kept.

namespace korvane {

enum class IcmpSocketKind { Auto, Datagram, Raw };

// IPPROTO_ICMPV6 for AF_INET6, else IPPROTO_ICMP.
int IcmpProtocolOf(int family);

// A raw ICMP socket of `family` (AF_INET or AF_INET6) with the extra socket() `flags`
// (SOCK_CLOEXEC, SOCK_NONBLOCK). Once sockets have been kept (KeepRawIcmpSocket), one of
// them is handed out instead, and EPERM tells that none is left; otherwise socket()
// itself, which works for root. On failure -1 with errno set.
int OpenRawIcmpSocket(int flags, int family = 0);

// A socket of the requested kind (Auto: datagram, else raw) with the extra socket()
// `flags`; `raw` tells which kind it is. On failure -1, and `error` holds the errno of
// the last attempt.
int OpenIcmpSocket(IcmpSocketKind kind, int flags, bool& raw, int& error, int family = 0);

// Closes a socket from OpenIcmpSocket or OpenRawIcmpSocket; a kept raw socket goes back
// to the reserve, emptied, for the next sender.
void CloseIcmpSocket(int fd);

// Adds a raw ICMP socket of `family`, opened while the program still held the
// capability, to the reserve. From then on raw sockets come only from the reserve.
// While it waits there its filter takes no message, so it holds no memory.
void KeepRawIcmpSocket(int fd, int family);

// What a reader of replies needs on either kind: the kernel's arrival time of each
// message; on a raw socket a filter that lets only replies and the errors that can
// answer an echo wake it; on a datagram socket the reply's TTL and the ICMP errors
// (without them an unreachable host would look like a time-out).
// For IPv6 (family AF_INET6): the hop limit of each message on either kind, the ICMPv6
// filter on a raw one, the errors on a datagram one.
void SetReplyOptions(int fd, bool raw, int family = 0);

}  // namespace korvane
