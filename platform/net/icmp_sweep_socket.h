#pragma once
// One ICMP socket for the sweep, with every echo of a scan in flight on it at once:
// sends and reads never block. The datagram socket where net.ipv4.ping_group_range
// allows it (the kernel sets the identifier and hands us only our replies, ICMP errors
// through IP_RECVERR), else the raw socket (our identifier; errors matched by the
// packet they quote). No Qt.
#include <cstdint>
#include <memory>
#include <string>

#include "core/ip_address.h"
#include "core/result.h"
#include "platform/net/icmp_echo.h"

namespace korvane {

// What one read brought.
struct SweepHeard {
  enum class Kind : std::uint8_t { Reply, Error };
  Kind What = Kind::Reply;
  IpAddress Target;             // the echo's destination (a reply's source)
  std::uint16_t Sequence = 0;   // of the echo answered
  std::int32_t Status = 0;      // Error: the EchoStatus code of the ICMP error
  std::uint8_t Ttl = 0;         // Reply: time-to-live of the reply
  std::int64_t ArrivedNs = 0;   // when it reached the socket, on the monotonic clock (ns)
  std::int32_t Icmp = -1;       // Error: the ICMP message's type * 256 + code
};

// How a send went.
struct SweepSendResult {
  enum class Kind : std::uint8_t { Sent, Later, Failed };
  Kind What = Kind::Sent;
  std::int32_t Status = 0;  // Failed: the EchoStatus code of the local error
};

// The sweep's view of its socket, so the engine can be tested with a fake.
class SweepSocket {
 public:
  virtual ~SweepSocket() = default;
  // Opens the socket; the failure says what to change (sysctl or capability).
  virtual Status Open() = 0;
  // The descriptor to watch for reading; -1 when there is none to watch (fakes).
  virtual int Descriptor() const = 0;
  // Sends one echo without waiting: Later when the socket's queue is full for now. An
  // address the socket cannot send to (IPv6, for now) fails with a general failure, and
  // nothing is sent.
  virtual SweepSendResult Send(const IpAddress& address, std::uint16_t sequence) = 0;
  // Reads one queued reply or error that answers an echo of ours; false once nothing
  // more is queued. Other messages are read and skipped.
  virtual bool Read(SweepHeard& heard) = 0;
  // The monotonic clock the arrival times are on (ns).
  virtual std::int64_t NowNs() const = 0;
};

class IcmpSweepSocket : public SweepSocket {
 public:
  explicit IcmpSweepSocket(IcmpSocketKind kind = IcmpSocketKind::Auto);
  ~IcmpSweepSocket() override;
  IcmpSweepSocket(const IcmpSweepSocket&) = delete;
  IcmpSweepSocket& operator=(const IcmpSweepSocket&) = delete;

  Status Open() override;
  int Descriptor() const override { return fd_; }
  SweepSendResult Send(const IpAddress& address, std::uint16_t sequence) override;
  bool Read(SweepHeard& heard) override;
  std::int64_t NowNs() const override;
  bool Raw() const { return raw_; }

 private:
  struct Buffers;
  IcmpSocketKind kind_;
  int fd_ = -1;
  bool raw_ = false;
  std::uint16_t rawId_ = 0;
  std::unique_ptr<Buffers> buf_;
};

}  // namespace korvane
