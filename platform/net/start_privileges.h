#pragma once
// Giving up the file's capabilities before anything else runs. A distribution installs
// the programs with cap_net_raw in their permitted set so that they can send ICMP
// echoes where unprivileged ICMP sockets are off. They need it only to open those
// sockets; keeping it would hand it to any code the user can make the program load
// (Qt loads plugins from paths in the environment). So main() opens the raw sockets at
// once, before Qt starts, and then clears every capability, as ping(8) does.
#include "core/result.h"

namespace korvane {

struct StartPrivilegeOptions {
  // Also set no_new_privs, so nothing this process starts gains privileges from a file
  // either. Off for a program that starts another copy of itself, which needs its file
  // capability in turn.
  bool noNewPrivileges = true;
};

// Called first thing in main(). A program started by root keeps running as root does.
// Otherwise, when it holds any capability: for each family (IPv4, IPv6) whose
// unprivileged datagram ICMP socket is refused, raw sockets are opened and kept for the
// echo senders (icmp_socket.h), and with cap_net_raw a packet socket for the sweep's
// ARP requests is kept too (arp_socket.h); then the effective, permitted and inheritable sets are
// cleared. Fails, with a message for the user, when a capability is left afterwards:
// the program must then stop.
Status DropStartPrivileges(const StartPrivilegeOptions& options = {});

}  // namespace korvane
