#pragma once
// ARP requests on a packet socket (AF_PACKET), for the sweep's second look at addresses
// on the link that ignore echo: any reply means the host is there, with its MAC. Needs
// cap_net_raw; a program that holds it only from its file opens the socket at start
// (KeepPacketSocket), with a filter that takes nothing until a sweep asks. No Qt.
#include <array>
#include <cstdint>
#include <map>

#include "core/ip_address.h"
#include "core/result.h"
#include "platform/net/icmp_sweep_socket.h"

namespace korvane {

// One ARP reply.
struct ArpHeard {
  IpAddress Sender;                  // the address the reply speaks for
  std::array<std::uint8_t, 6> Mac{}; // the hardware address that holds it
  int InterfaceIndex = 0;
  std::int64_t ArrivedNs = 0;        // monotonic clock
};

// The sweep's view of its ARP socket, so the engine can be tested with a fake.
class ArpSocket {
 public:
  virtual ~ArpSocket() = default;
  // Fails (saying what is missing) when no packet socket can be had.
  virtual Status Open() = 0;
  virtual int Descriptor() const = 0;
  // A request for `target` on interface `interfaceIndex`, from `source` (0.0.0.0: the
  // interface's first address). Later when the queue is full for now.
  virtual SweepSendResult Send(int interfaceIndex, const IpAddress& source, const IpAddress& target) = 0;
  // One queued reply; false once nothing more is queued.
  virtual bool Read(ArpHeard& heard) = 0;
};

class PacketArpSocket : public ArpSocket {
 public:
  PacketArpSocket() = default;
  ~PacketArpSocket() override;
  PacketArpSocket(const PacketArpSocket&) = delete;
  PacketArpSocket& operator=(const PacketArpSocket&) = delete;

  Status Open() override;
  int Descriptor() const override { return fd_; }
  SweepSendResult Send(int interfaceIndex, const IpAddress& source, const IpAddress& target) override;
  bool Read(ArpHeard& heard) override;

 private:
  struct Link {
    bool Ok = false;
    std::array<std::uint8_t, 6> Mac{};
    std::uint32_t Address = 0;  // host order; 0 when the interface has none
  };
  const Link& LinkOf(int interfaceIndex);

  int fd_ = -1;
  bool kept_ = false;
  std::map<int, Link> links_;
  std::map<int, std::uint32_t> sources_;  // the address each interface's requests went from
};

// Opens a packet socket for ARP while the program still holds cap_net_raw, and keeps it
// (with a filter that takes nothing) for the sweeps to come. False when it cannot.
bool KeepPacketSocket();

}  // namespace korvane
