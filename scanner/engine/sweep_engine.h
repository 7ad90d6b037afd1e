#pragma once
// The sweep scan: one ICMP socket with every address of the range in flight under a rate
// limit, instead of a worker process per address. Runs in the controller's event loop
// (QSocketNotifier for replies, a QTimer for sends and time-outs); the bookkeeping is
// SweepPlan's. A row that answers gets the lookups a worker makes for a live address
// (reverse name, then the NetBIOS MAC when it has a name), a bounded number at a time on
// threads of the engine's own; then it is reported, as a row without a reply is at once.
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
#include <vector>

#include "core/ip_address.h"
#include "core/result.h"
#include "core/sweep_plan.h"
#include "platform/net/icmp_sweep_socket.h"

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
  std::uint32_t Ttl = 0;          // Reply: time-to-live
  SweepLiveInfo Live;             // Reply: the lookups' findings
};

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

 signals:
  void RowDone(const korvane::SweepRowResult& row);
  void AllDone();

 private:
  void Finish(const SweepFinished& done);
  void LiveLookupDone(std::int32_t row, const SweepLiveInfo& info);
  void CheckAllDone();
  void Arm();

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
};

}  // namespace korvane
