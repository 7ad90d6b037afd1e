/*
 * Sends ARP requests and reads ARP replies on a datagram packet socket bound to ARP.
 * KeepPacketSocket keeps one socket, which is lent to at most one PacketArpSocket at a time
 * through a mutex-guarded descriptor and lent flag; otherwise Open makes its own. Open switches
 * the filter to replies only and drains older frames. Send builds each request from the MAC and
 * IPv4 address that LinkOf caches per interface, and records the source it asked from. Read
 * accepts only replies addressed to that source. The destructor returns a lent socket to the
 * filter that takes nothing.
 */
#include "platform/net/arp_socket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/net/icmp_wire.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

constexpr std::size_t kArpLength = 28;  // Ethernet/IPv4 ARP: 8 header bytes, 2 * (6 + 4) addresses

// The kept socket, at most one, and whether it is lent out.
std::mutex g_keptMutex;
// Closed only when a later KeepPacketSocket replaces it; a borrower never closes it.
int g_keptFd = -1;
bool g_keptLent = false;

std::int64_t MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Offset 6 is the ARP opcode, because the socket delivers packets from the ARP header on.
// Returning 64 keeps up to 64 bytes of a reply, enough for the 28-byte message, and returning 0
// drops the packet.
bool AttachFilter(int fd, bool takeReplies) {
  // The socket reads from the ARP header on (a datagram packet socket): take opcode 2
  // (reply), nothing else; or nothing at all while the socket waits for a sweep.
  sock_filter replies[] = {
      BPF_STMT(BPF_LD | BPF_H | BPF_ABS, 6),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARPOP_REPLY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 64),
      BPF_STMT(BPF_RET | BPF_K, 0),
  };
  sock_filter nothing[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
  sock_fprog program{};
  if (takeReplies) {
    program.len = sizeof replies / sizeof replies[0];
    program.filter = replies;
  } else {
    program.len = 1;
    program.filter = nothing;
  }
  return ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) == 0;
}

// What arrived before the filter took effect.
void Drain(int fd) {
  std::uint8_t scrap[64];
  // Stops at the first recv failure, such as an empty queue, or after 4096 packets so a busy link
  // cannot keep it looping.
  for (int i = 0; i < 4096 && ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) >= 0; ++i) {
  }
}

// SOCK_DGRAM strips the link-layer header, and ETH_P_ARP limits the socket to ARP frames.
int OpenPacketSocket() { return ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ARP)); }

}  // namespace

bool KeepPacketSocket() {
  const int fd = OpenPacketSocket();
  if (fd < 0) return false;
  // The take-nothing filter goes on before the drain, so afterwards only frames queued before the
  // filter existed are gone.
  if (!AttachFilter(fd, false)) {
    ::close(fd);
    return false;
  }
  Drain(fd);
  std::lock_guard lock(g_keptMutex);
  if (g_keptFd >= 0) ::close(g_keptFd);
  g_keptFd = fd;
  g_keptLent = false;
  return true;
}

PacketArpSocket::~PacketArpSocket() {
  if (fd_ < 0) return;
  // A lent socket is not closed: its filter is reset and its queue drained, so the next borrower
  // starts empty.
  if (kept_) {
    // Back to waiting, taking nothing.
    AttachFilter(fd_, false);
    Drain(fd_);
    std::lock_guard lock(g_keptMutex);
    g_keptLent = false;
    return;
  }
  ::close(fd_);
}

Status PacketArpSocket::Open() {
  if (fd_ >= 0) return Ok();
  {
    std::lock_guard lock(g_keptMutex);
    // One borrower at a time; a second PacketArpSocket opened while the socket is lent opens a
    // socket of its own.
    if (g_keptFd >= 0 && !g_keptLent) {
      g_keptLent = true;
      fd_ = g_keptFd;
      kept_ = true;
    }
  }
  if (fd_ < 0) {
    fd_ = OpenPacketSocket();
    if (fd_ < 0) {
      const int error = errno;
      // A permission error means the capability is missing, and it is reported as a plain failure
      // rather than as an OS error.
      if (error == EPERM || error == EACCES)
        return Fail("ARP requests need cap_net_raw (or root); the neighbour table is read instead");
      return SystemFailure("cannot open a packet socket for ARP", error);
    }
  }
  if (!AttachFilter(fd_, true)) return SystemFailure("cannot set the ARP socket's filter", errno);
  // Clears frames queued before the replies-only filter took over.
  Drain(fd_);
  return Ok();
}

const PacketArpSocket::Link& PacketArpSocket::LinkOf(int interfaceIndex) {
  // Each interface is looked up once; a failed lookup stays cached with Ok false, so later sends
  // on that index fail without retrying.
  auto [it, fresh] = links_.try_emplace(interfaceIndex);
  if (!fresh) return it->second;
  Link& link = it->second;
  char name[IF_NAMESIZE] = {};
  if (::if_indextoname(static_cast<unsigned>(interfaceIndex), name) == nullptr) return link;
  ifreq request{};
  // if_indextoname wrote at most IF_NAMESIZE bytes with the NUL.
  std::memcpy(request.ifr_name, name, std::min(std::strlen(name) + 1, sizeof request.ifr_name));
  // A plain UDP socket serves only as a handle for the SIOCGIFHWADDR ioctl.
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return link;
  const bool hardware = ::ioctl(probe, SIOCGIFHWADDR, &request) == 0 && request.ifr_hwaddr.sa_family == ARPHRD_ETHER;
  if (hardware) std::memcpy(link.Mac.data(), request.ifr_hwaddr.sa_data, 6);
  ::close(probe);
  // ARP speaks for Ethernet links only (a tunnel or loopback has no neighbours to ask).
  if (!hardware) return link;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || std::strcmp(a->ifa_name, name) != 0) continue;
      // The interface's first IPv4 address in getifaddrs order; with none, Address stays 0 and the
      // link is still usable.
      link.Address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
      break;
    }
    ::freeifaddrs(list);
  }
  link.Ok = true;
  return link;
}

SweepSendResult PacketArpSocket::Send(int interfaceIndex, const IpAddress& source, const IpAddress& target) {
  if (fd_ < 0 || !target.IsV4() || interfaceIndex <= 0)
    return {SweepSendResult::Kind::Failed, EchoStatus::GeneralFailure};
  const Link& link = LinkOf(interfaceIndex);
  if (!link.Ok) return {SweepSendResult::Kind::Failed, EchoStatus::GeneralFailure};
  const std::uint32_t from = source.IsV4() && source.V4Value() != 0 ? source.V4Value() : link.Address;
  // Replaces the previous source for this interface, so Read accepts replies only to the latest
  // one.
  sources_[interfaceIndex] = from;
  std::uint8_t packet[kArpLength] = {};
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    packet[at] = static_cast<std::uint8_t>(v >> 8);
    packet[at + 1] = static_cast<std::uint8_t>(v);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) packet[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  // Big-endian layout: hardware and protocol types, address lengths 6 and 4, opcode, then the
  // sender MAC at 8, sender IP at 14, target MAC at 18 and target IP at 24.
  put16(0, ARPHRD_ETHER);
  put16(2, ETH_P_IP);
  packet[4] = 6;
  packet[5] = 4;
  put16(6, ARPOP_REQUEST);
  std::memcpy(packet + 8, link.Mac.data(), 6);
  put32(14, from);
  put32(24, target.V4Value());  // the target's hardware address (18..23) stays zero
  sockaddr_ll to{};
  to.sll_family = AF_PACKET;
  to.sll_protocol = htons(ETH_P_ARP);
  to.sll_ifindex = interfaceIndex;
  to.sll_halen = 6;
  // Broadcast destination, so every host on the link hears the request.
  std::memset(to.sll_addr, 0xFF, 6);
  if (::sendto(fd_, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0) return {};
  const int error = errno;
  // A full queue yields Later so the sweep can retry; other errors map to an echo status.
  if (error == EAGAIN || error == ENOBUFS) return {SweepSendResult::Kind::Later, 0};
  return {SweepSendResult::Kind::Failed, icmp_wire::StatusForLocalError(error)};
}

bool PacketArpSocket::Read(ArpHeard& heard) {
  if (fd_ < 0) return false;
  // Bounded: what is queued now, and never more than a scan could have asked for twice.
  for (int i = 0; i < 70000; ++i) {
    std::uint8_t packet[64];
    sockaddr_ll from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got =
        ::recvfrom(fd_, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Any error, including an empty queue, ends the read with false.
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < kArpLength) continue;
    if (icmp_wire::Read16(packet) != ARPHRD_ETHER || icmp_wire::Read16(packet + 2) != ETH_P_IP || packet[4] != 6 ||
        packet[5] != 4 || icmp_wire::Read16(packet + 6) != ARPOP_REPLY)
      continue;
    // A reply to us: on a link we asked on, to the address we asked from.
    const auto asked = sources_.find(from.sll_ifindex);
    // The reply's target IP must be the source asked from on the arriving interface; replies to
    // other hosts' requests are skipped.
    if (asked == sources_.end() || icmp_wire::Read32(packet + 24) != asked->second) continue;
    heard.Sender = IpAddress::V4(icmp_wire::Read32(packet + 14));
    std::memcpy(heard.Mac.data(), packet + 8, 6);
    heard.InterfaceIndex = from.sll_ifindex;
    // Taken at read time, so the time the reply waited in the queue counts toward arrival.
    heard.ArrivedNs = MonotonicNs();
    return true;
  }
  return false;
}

}  // namespace korvane
