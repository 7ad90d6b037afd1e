#pragma once
// The sweep scan: one ICMP socket with every address of the range in flight under a rate
// limit, instead of a worker process per address. Runs in the controller's event loop
// (QSocketNotifier for replies, a QTimer for sends and time-outs); the bookkeeping is
// SweepPlan's. A row that answers gets the lookups a worker makes for a live address
// (reverse name, then the NetBIOS MAC when it has a name), a bounded number at a time on
// threads of the engine's own; then it is reported, as a row without a reply is at once.
//
// When asked (SweepLiveness), a row whose echo got no answer has a second look before it
// is reported dead: on the link an ARP request (with a packet socket) or the kernel's
// neighbour entry (without), behind a router TCP connects to a few ports; the rate is
// shared with the echoes (LivenessPlan). The second look starts when the first echo's
// wait is over, beside the echo's retry: whichever finds the host first tells, and a
// row is dead only when both have given up. Once echoes have answered, the wait for the
// rest follows their round trips (RttEstimator) unless the time-out is fixed.
// QtCore only.
#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ip_address.h"
#include "core/liveness.h"
#include "core/liveness_plan.h"
#include "core/result.h"
#include "core/sweep_plan.h"
#include "platform/net/arp_socket.h"
#include "platform/net/icmp_sweep_socket.h"
#include "platform/net/neighbour_table.h"
#include "platform/net/tcp_probe.h"

namespace korvane {

// What is learnt about a live address after its reply.
struct SweepLiveInfo {
  std::string Host;  // reverse name, or empty
  std::string Mac;   // "00-1A-2B-3C-4D-5E" from the NetBIOS node status, or empty
};

// One finished row.
struct SweepRowResult {
  std::int32_t Row = 0;
  SweepOutcome Outcome = SweepOutcome::Pending;  // Reply, Error or Timeout
  std::int32_t Status = 0;        // Error: EchoStatus code
  std::int32_t Icmp = -1;         // Error from an ICMP message: its type * 256 + code
  std::int64_t Microseconds = 0;  // Reply: round trip, whole µs, floored
  std::uint32_t Ttl = 0;          // Reply: time-to-live (0 when learnt otherwise than by echo)
  SweepLiveInfo Live;             // Reply: the lookups' findings (and the MAC an ARP reply gave)
  std::string Via = "echo";       // Reply: how it was learnt ("echo", "arp", "tcp:443", "tcp-rst:22")
  bool RoundTripKnown = true;     // Reply: false when the neighbour table told (no round trip)
};

// The second look at rows without an echo reply, and the adaptive wait.
struct SweepLiveness {
  bool Arp = false;  // on the link: ARP (packet socket), else the kernel's neighbour table
  bool Tcp = false;  // behind a router: TCP connects
  std::vector<std::uint16_t> TcpPorts = DefaultTcpPorts();
  bool AdaptiveTimeout = true;  // false: Settings.TimeoutNs is the wait, always
};

// How the engine looks at the link, once started.
enum class ArpMode : std::uint8_t { Off, Requests, NeighbourTable };

inline constexpr int DefaultSweepLookups = 16;  // live-row lookups running at once, at most

struct SweepEngineConfig {
  SweepSettings Settings;
  // The lookups for a live address; run on the engine's threads, so they may block.
  // Empty: the system's (reverse name, NetBIOS node status), as a worker makes them.
  std::function<SweepLiveInfo(const IpAddress& address)> LookUpLive = {};
  int MaxLookups = DefaultSweepLookups;
  // Empty: the engine runs its own timer. Set: no timer of the engine's runs; it is told
  // when it would arm its timer (the milliseconds) or stop it (nullopt), and the caller
  // calls Tick() (tests moving a fake clock).
  std::function<void(std::optional<int> ms)> SwitchTimer = {};
  SweepLiveness Liveness = {};
  // The platform of the second look; empty: the system's.
  std::function<std::unique_ptr<ArpSocket>()> NewArpSocket = {};
  std::function<std::unique_ptr<TcpProber>()> NewTcpProber = {};
  std::function<Result<std::vector<RouteEntry>>()> ReadRoutes = {};
  std::function<Result<std::vector<Neighbour>>()> ReadNeighbours = {};
  // Without ARP requests, first echoes per batch window, so the kernel's neighbour table
  // keeps an entry for each (0: from the kernel's gc_thresh3).
  std::int32_t NeighbourBatchRows = 0;
};

class SweepEngine : public QObject {
  Q_OBJECT
 public:
  SweepEngine(std::unique_ptr<SweepSocket> socket, SweepEngineConfig config, QObject* parent = nullptr);
  // Waits for the lookups still running (each is bounded).
  ~SweepEngine() override;

  // Opens the socket and starts the sweep of these addresses (an address it cannot send
  // to, 0.0.0.0 or for now IPv6, ends its row with a general failure at its turn). Fails,
  // sending nothing, when the socket cannot be opened. One start per engine.
  Status Start(const std::vector<IpAddress>& addresses);
  // No more echoes; rows in flight end by their answer or time-out.
  void Stop();
  // Sends what the rate allows and ends rows whose time is out; called by the timer.
  void Tick();
  // Reads what the socket holds; called when it is readable.
  void ReadReady();

  // Rows with an echo sent so far.
  std::int32_t RowsStarted() const { return plan_ ? plan_->RowsStarted() : 0; }
  // Every started row has been reported.
  bool Finished() const { return finished_; }
  // How the link is looked at (after Start), and why the second look is less than asked
  // for (no capability for ARP, no route table), or empty.
  ArpMode LinkMode() const { return arpMode_; }
  const std::string& Notice() const { return notice_; }

 signals:
  void RowDone(const korvane::SweepRowResult& row);
  void AllDone();

 private:
  void Finish(const SweepFinished& done);
  void Report(std::int32_t row);      // the row is alive: its lookups, then RowDone
  void ReportDead(std::int32_t row);  // echo and second look have given up
  void LiveLookupDone(std::int32_t row, const SweepLiveInfo& info);
  void CheckAllDone();
  void Arm();
  // The second look (sweep_second_look.cpp).
  void PrepareSecondLook(SweepSettings& settings);
  bool StartSecondLook(std::int32_t row);  // false: the row has none
  void AbandonSecondLook(std::int32_t row);
  void SecondLookOver(std::int32_t row, std::int32_t status, std::int32_t icmp);  // found nothing
  void SendProbes(std::int64_t& now);
  void FinishProbe(const ProbeFinished& done);
  void ReadArp();
  void ReadTcp();
  void ReadNeighbourEntries(std::int64_t now);
  void UpdateTimeout(std::int64_t rttNs);
  bool SecondLookIdle() const;
  std::optional<std::int64_t> SecondLookWakeNs(std::int64_t now) const;
  std::int64_t ProbeTimeoutNs() const;

  std::unique_ptr<SweepSocket> socket_;
  SweepEngineConfig config_;
  std::vector<IpAddress> addresses_;  // by row
  std::vector<bool> sendable_;        // by row: an address the socket may be given
  std::optional<SweepPlan> plan_;
  QTimer timer_;
  std::unique_ptr<QSocketNotifier> notifier_;
  QThreadPool lookups_;
  std::int32_t lookupsRunning_ = 0;
  std::vector<SweepRowResult> awaiting_;  // replies waiting for their lookups, by row
  bool inTick_ = false;
  bool finished_ = false;
  bool stopped_ = false;

  // Where each row stands, by row.
  struct RowLook {
    bool Reported = false;       // alive (lookups running or done) or dead: told, or being told
    bool EchoOver = false;       // the echo plan finished the row without a reply
    bool SecondStarted = false;  // a second look was started
    bool SecondOver = false;     // ... and found nothing
    std::int32_t SecondStatus = 0, SecondIcmp = -1;  // what it met on the way, if anything
  };
  std::vector<RowLook> looks_;

  // The second look.
  std::vector<RoutePath> paths_;  // by row; empty without a second look
  std::optional<LivenessPlan> liveness_;
  std::unique_ptr<ArpSocket> arp_;
  std::unique_ptr<TcpProber> tcp_;
  std::unique_ptr<QSocketNotifier> arpNotifier_, tcpNotifier_;
  std::unordered_map<std::uint32_t, std::int32_t> rowOfV4_;  // on-link rows by address
  std::vector<std::int32_t> neighbourWaiting_;             // rows for the next table read
  std::int64_t lastNeighbourReadNs_ = 0;
  ArpMode arpMode_ = ArpMode::Off;
  bool tcpOn_ = false;
  std::string notice_;
  RttEstimator rtt_;
};

}  // namespace korvane
