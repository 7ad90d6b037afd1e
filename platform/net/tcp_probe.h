#pragma once
// TCP connects as a liveness probe for addresses behind a router: many non-blocking
// connects in flight, watched by one epoll descriptor. A completed handshake or a
// refusal means the host is there; an ICMP error on the way is told with its type and
// code (IP_RECVERR). Every connection is dropped at once, without a byte sent (linger
// 0: a RST, no TIME_WAIT left on either side). Unprivileged. No Qt.
#include <cstdint>
#include <map>

#include "core/ip_address.h"
#include "core/liveness_plan.h"
#include "core/result.h"
#include "platform/net/icmp_sweep_socket.h"

namespace korvane {

// How one connect ended.
struct TcpHeard {
  std::int32_t Row = 0;
  std::int32_t PortIndex = 0;
  TcpAnswer Answer = TcpAnswer::Connected;
  std::int32_t Status = 0;  // Unreachable, Failed: the EchoStatus code
  std::int32_t Icmp = -1;   // Unreachable: the ICMP message's type * 256 + code
  std::int64_t ArrivedNs = 0;
};

// The sweep's view of its TCP probes, so the engine can be tested with a fake.
class TcpProber {
 public:
  virtual ~TcpProber() = default;
  virtual Status Open() = 0;
  // The descriptor to watch for reading (epoll); -1 for fakes.
  virtual int Descriptor() const = 0;
  // Starts a connect to `address`:`port` for the row's port `portIndex`. Later when no
  // descriptor is free for now (nothing was sent).
  virtual SweepSendResult Connect(std::int32_t row, std::int32_t portIndex, const IpAddress& address,
                                  std::uint16_t port) = 0;
  // One connect that ended; false once none is left to tell.
  virtual bool Read(TcpHeard& heard) = 0;
  // Gives up a connect still in flight (its row is settled, or its wait is over).
  virtual void Drop(std::int32_t row, std::int32_t portIndex) = 0;
};

class EpollTcpProber : public TcpProber {
 public:
  // At most `maxOpen` connects in flight (each holds a descriptor).
  explicit EpollTcpProber(int maxOpen = 0);
  ~EpollTcpProber() override;
  EpollTcpProber(const EpollTcpProber&) = delete;
  EpollTcpProber& operator=(const EpollTcpProber&) = delete;

  Status Open() override;
  int Descriptor() const override { return epoll_; }
  SweepSendResult Connect(std::int32_t row, std::int32_t portIndex, const IpAddress& address,
                          std::uint16_t port) override;
  bool Read(TcpHeard& heard) override;
  void Drop(std::int32_t row, std::int32_t portIndex) override;

 private:
  struct Open_ {
    int Fd;
    std::uint32_t Target;  // host order
  };
  static std::uint64_t Key(std::int32_t row, std::int32_t portIndex);
  // How the connect ended: `knownError` is connect()'s own errno, or -1 to ask the socket.
  TcpHeard Settle(std::uint64_t key, const Open_& open, int knownError);

  int epoll_ = -1;
  int maxOpen_;
  std::map<std::uint64_t, Open_> open_;
  std::map<std::uint64_t, TcpHeard> ready_;  // ended at the connect call itself
};

}  // namespace korvane
