#pragma once
// The sweep's second look at rows whose echo got no answer: ARP requests for addresses
// on the link, TCP connects to a short port list for addresses behind a router. Like
// SweepPlan it has no clock and no socket: the caller sends what Next() names when the
// shared rate allows, and passes in what came back and the time.
//
// A row's ARP request is asked up to `ArpAttempts` times; its TCP probes go to every
// port at once, and the first connection or refusal settles it. Each probe waits the
// time-out the caller gives (the sweep's adaptive one), uniform at any moment, so the
// probes in flight expire in the order they were sent.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

enum class ProbeKind : std::uint8_t { Arp, Tcp };

// One probe to send: ARP for the row, or a connect to the row's port of this index.
struct ProbeSend {
  std::int32_t Row = 0;
  ProbeKind Kind = ProbeKind::Arp;
  std::int32_t PortIndex = 0;
  bool operator==(const ProbeSend&) const = default;
};

// What a TCP probe came back with.
enum class TcpAnswer : std::uint8_t {
  Connected,    // the handshake completed: something listens
  Refused,      // a RST (or a port-unreachable from the host itself): the host is there
  Unreachable,  // an ICMP error from on the way: Status and Icmp say which
  Failed,       // a local failure (no route, no descriptor left): Status says which
};

// A row the second look has settled.
struct ProbeFinished {
  std::int32_t Row = 0;
  bool Alive = false;
  ProbeKind Kind = ProbeKind::Arp;
  std::int32_t PortIndex = -1;   // Alive by TCP: the port that answered
  bool Refused = false;          // Alive by TCP: by a refusal
  std::int64_t RoundTripNs = 0;  // Alive: from the probe's send to its answer
  std::int32_t Status = 0;       // Dead by an ICMP error or a local failure (EchoStatus), else 0
  std::int32_t Icmp = -1;        // Dead by an ICMP error: its type * 256 + code
  bool operator==(const ProbeFinished&) const = default;
};

class LivenessPlan {
 public:
  LivenessPlan(std::int32_t rows, std::int32_t tcpPorts, std::int32_t arpAttempts = 2);

  // The row's echo got no answer: ask by ARP, or by TCP, from now on. A row is started
  // once; a second start is ignored, as is a TCP start without ports.
  void StartArp(std::int32_t row);
  void StartTcp(std::int32_t row);

  // The probe to send next, if any (the rate is the caller's to check).
  std::optional<ProbeSend> Next() const;
  // The probe from Next() left at `nowNs`.
  void CommitSend(const ProbeSend& send, std::int64_t nowNs);
  // It could not be sent (a local error with this EchoStatus code); the row ends dead
  // when nothing else of it is left in flight or to send.
  std::optional<ProbeFinished> CommitSendError(const ProbeSend& send, std::int32_t status);

  // An ARP reply from the row's address at `arrivedNs`. Counts only while the row waits
  // for it and within `timeoutNs` of the latest request.
  std::optional<ProbeFinished> OnArpReply(std::int32_t row, std::int64_t arrivedNs, std::int64_t timeoutNs);
  // The connect to the row's port `portIndex` ended so.
  std::optional<ProbeFinished> OnTcp(std::int32_t row, std::int32_t portIndex, TcpAnswer answer,
                                     std::int64_t arrivedNs, std::int32_t status = 0, std::int32_t icmp = -1);

  // Probes sent at least `timeoutNs` before `nowNs` are over: an ARP request is asked
  // again while attempts are left; a row with nothing left ends dead (returned).
  std::vector<ProbeFinished> Expire(std::int64_t nowNs, std::int64_t timeoutNs);
  // The row is settled otherwise (its echo answered): it ends now, without a result,
  // and nothing more of it is sent; its answers still to come change nothing.
  void Abandon(std::int32_t row);
  // Nothing more is sent; rows with nothing in flight end dead now (returned), the rest
  // when their probes answer or expire.
  std::vector<ProbeFinished> StopSending();

  // When the oldest probe in flight expires; nullopt when none is in flight.
  std::optional<std::int64_t> NextExpiryNs(std::int64_t timeoutNs) const;
  // Something is waiting to be sent.
  bool SomethingToSend() const { return !stopped_ && !queue_.empty(); }
  // Every started row has ended.
  bool Idle() const { return started_ == ended_; }
  // The row is being probed now (started and not ended).
  bool Probing(std::int32_t row) const;
  // The row's TCP probes still open (sent, not answered, not expired), by port index.
  std::vector<std::int32_t> OpenPorts(std::int32_t row) const;

 private:
  struct Row {
    bool Started = false;
    bool Ended = false;
    ProbeKind Kind = ProbeKind::Arp;
    std::uint8_t Sent = 0;              // ARP: requests sent; TCP: ports sent
    std::uint8_t Over = 0;              // TCP: ports that ended without an answer
    std::int64_t LastSentNs = 0;        // ARP: the latest request
    std::uint32_t OpenMask = 0;         // TCP: ports in flight
    std::int32_t Status = 0;            // the most telling failure so far
    std::int32_t Icmp = -1;
    std::vector<std::int64_t> PortSentNs;  // TCP: when each port's connect left
  };
  struct InFlight {
    std::int32_t Row;
    std::int32_t PortIndex;  // -1 for ARP
    std::int64_t SentNs;
  };
  ProbeFinished End(std::int32_t row, bool alive);
  std::optional<ProbeFinished> EndIfSpent(std::int32_t row);

  std::vector<Row> rows_;
  std::int32_t tcpPorts_;
  std::int32_t arpAttempts_;
  std::deque<ProbeSend> queue_;    // probes waiting to go, in order
  std::deque<InFlight> inFlight_;  // in send order, so in expiry order
  std::int32_t started_ = 0;
  std::int32_t ended_ = 0;
  bool stopped_ = false;
};

}  // namespace korvane
