#pragma once
// Opening a raw ICMP socket, also from a binary that holds CAP_NET_RAW only as a file
// capability in its permitted set (setcap cap_net_raw+p, as a distribution installs it).

namespace korvane {

// socket(AF_INET, SOCK_RAW | flags, IPPROTO_ICMP). When the process holds CAP_NET_RAW
// permitted but not effective, it is made effective for this call only and dropped
// again, so the rest of the program runs without it. On failure errno is socket()'s.
int OpenRawIcmpSocket(int flags);

}  // namespace korvane
