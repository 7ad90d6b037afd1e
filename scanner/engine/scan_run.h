#pragma once
// One scan, from its start to its snapshot: the dispatch to workers or the sweep, the
// results as they come in, the rows whose worker has gone, the refresh and grace ticks,
// the decision that the scan is over, the MAC lookups that end it and the snapshot. A
// ScanSession makes one run per start; the run tells what happens through its signals
// and keeps nothing that only a window needs. QtCore only.
//
// Timer1 (500 ms, RefreshTick) and Timer3 (5000 ms, StopGraceTick) belong to the run.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/process_state.h"
#include "core/result.h"
#include "core/scan_result.h"
#include "core/scan_rules.h"
#include "core/scan_table.h"
#include "core/worker_report.h"
#include "scanner/engine/scan_events.h"
#include "scanner/engine/scan_lookups.h"
#include "scanner/engine/sweep_engine.h"
#include "scanner/engine/worker_launcher.h"

namespace korvane {

// How a start ended.
enum class StartOutcome {
  Rejected,    // a range end is no address, or the range is too large: nothing changed
  Busy,        // a start while the dispatch loop of a scan runs: ignored
  NoAddress,   // the range holds no address: the scan ended at once
  Dispatched,  // every address was handed out; results complete the scan
  Stopped,     // Stop ended the dispatch; the grace period completes the scan
  Failed,      // a launch or the sweep's socket failed; the scan runs until Stop
  Abandoned,   // the run (or its session) was destroyed during the dispatch
};

// The run's two timers.
enum class ScanTimer {
  Refresh,    // Timer1: refreshes while a scan runs and decides when it is over
  StopGrace,  // Timer3: counts the grace period after Stop
};

struct ScanRunConfig {
  // Folder the worker file is started from (GetWorkerFolder's; ScanSession::InstallWorker
  // sets it to where it put the worker).
  std::string WorkerFolder;
  // Records a scanned range ("first" + 40 spaces + "last") in the group list; none: not recorded.
  std::function<void(const std::string& newListEntry)> SaveNewGroup;
  // The pause after every address (ms, already bounded to 0..100). Default: sleeps the thread.
  std::function<void(int ms)> Sleep;
  // Time of day in seconds (hour * 3600 + minute * 60 + second). Default: local time.
  std::function<std::int32_t()> SecondOfDay;
  // A steady clock in milliseconds, for the time workers may take. Default: the monotonic clock.
  std::function<std::int64_t()> NowMs;
  // Empty: the run drives Timer1 and Timer3 itself. Set: the timers are only switched
  // through it, and the caller calls RefreshTick and StopGraceTick (tests).
  std::function<void(ScanTimer timer, bool on)> SwitchTimer;
  // The socket a sweep scan (ScanOptions::FastSweep) sends on; empty: the ICMP socket.
  std::function<std::unique_ptr<SweepSocket>()> NewSweepSocket;
  // Empty: a sweep runs its own timer. Set: it is told when the sweep would arm its timer
  // (ms) or stop it (nullopt), and the caller calls SweepTick() (tests on a fake clock).
  std::function<void(std::optional<int> ms)> SwitchSweepTimer;
  // A sweep's lookups for a live address; empty: the system's, as a worker makes them.
  std::function<SweepLiveInfo(const IpAddress& address)> SweepLookUpLive;
  // Sweep lookups running at once, at most.
  int SweepMaxLookups = DefaultSweepLookups;
  // The platform of a sweep's second look; empty: the system's.
  std::function<Result<std::vector<RouteEntry>>()> SweepReadRoutes;
  std::function<Result<std::vector<Neighbour>>()> SweepReadNeighbours;
  std::function<std::unique_ptr<ArpSocket>()> NewSweepArpSocket;
  std::function<std::unique_ptr<TcpProber>()> NewSweepTcpProber;
};

// The addresses of a start, checked: a row each, in this order, and the group-list entry
// that records the range (none for a list of addresses).
struct ScanPlan {
  std::vector<std::string> Addresses;  // dotted normal form
  std::optional<std::string> GroupEntry;
};

class ScanRun : public QObject {
  Q_OBJECT
 public:
  // `handle`: where workers send their reports (field 0 of their command line), 0 when
  // no report socket is open. `process` is shared with the main window.
  ScanRun(WorkerLauncher& launcher, ProcessState& process, const ScanOptions& options, const ScanRunConfig& config,
          const ScanLookupConfig& lookups, std::uint32_t handle, QObject* parent = nullptr);
  ~ScanRun() override;

  // Prepares the table and hands the addresses out; returns when the dispatch is over
  // (a sweep's echoes go on from the event loop). One start per run.
  StartOutcome Start(ScanPlan plan);
  void RefreshTick();    // Timer1
  void StopScan();
  void StopGraceTick();  // Timer3
  void SweepTick();      // the sweep's timer, for a caller that switches it (SwitchSweepTimer)
  // What the user should know about how a sweep looks for hosts that ignore ping (the
  // neighbour table instead of ARP requests, no route table), or empty.
  const std::string& SweepNotice() const { return sweepNotice_; }
  // A report that reached the scanner's socket.
  void ApplyWorkerReport(const WorkerReport& report);
  // The launcher heard a worker end.
  void WorkerEnded(LaunchId launch, bool clean);
  // A newer run took over: no more signals, timers or lookups from this one.
  void Retire();

  bool Running() const { return phase_ == ScanPhase::Dispatching || phase_ == ScanPhase::Collecting; }
  bool Dispatching() const { return inStart_; }
  const ScanTable& Table() const { return progress_.Table; }  // the live ScanTable
  const ScanTable& Snapshot() const { return snapshot_; }     // ScanSnapshot
  ScanCounts Counts() const;
  ScanExtent Extent() const { return {dispatchedCount_, dispatchTotal_, progress_.ReportCount}; }

 signals:
  // The start cleared what the last scan left (the snapshot is empty now).
  void Preparing();
  void PhaseChanged(korvane::ScanPhase phase);
  // The table holds a row for each address; the dispatch begins.
  void TableReady(int rows);
  // A counted result landed in its row (a worker's report, a sweep's result).
  void RowReported(const korvane::ScanResult& result);
  void ProgressChanged(const korvane::ScanCounts& counts);
  // Timer1 while the scan runs (and after every worker launch): time to redraw.
  void Refresh(const korvane::ScanExtent& extent);
  void Problem(korvane::ScanProblem problem, const std::string& text);
  // The scan is over; the MAC lookups follow, then the snapshot (PhaseChanged Completed).
  void Finished(korvane::ScanEnd end);
  // The lookups filled rows (MAC addresses) of the live table.
  void RowsUpdated();
  // The lookups are done; the scan took this many seconds from its start.
  void LookupsDone(std::int32_t elapsedSeconds);

 private:
  StartOutcome EndWithoutAddress();
  StartOutcome Dispatch(int count);
  StartOutcome Sweep(int count);
  void ApplySweepRow(const SweepRowResult& row);
  void Applied(ReportEffect effect, std::int32_t row);
  void DropSweep();
  Status Launch(const WorkerLaunch& launch);
  void Complete();
  void SetPhase(ScanPhase phase);
  void TellProgress();
  void SetTimer(ScanTimer timer, bool on);
  void CloseLostRows();
  bool AllReported() const { return dispatchTotal_ > 0 && progress_.ReportCount >= dispatchTotal_; }

  // A worker start whose rows are not all answered yet.
  struct Launched {
    LaunchId Id = 0;
    int FirstRow = 0, Rows = 0;
    std::int64_t StartMs = 0;
    std::int64_t EndedMs = -1;  // when the launcher heard it end; -1: not yet
    bool CleanEnd = false;      // ended with status 0, or the row it was on is closed already
  };

  WorkerLauncher& launcher_;
  ProcessState& process_;
  const ScanOptions& options_;  // read as the dispatch goes: the Options dialog may change them
  const ScanRunConfig& config_;
  const std::uint32_t handle_;
  ScanProgress progress_;
  ScanLookups lookups_;
  QTimer timer1_, timer3_;

  ScanPhase phase_ = ScanPhase::Idle;
  ScanTable snapshot_{1};
  bool started_ = false;
  bool retired_ = false;
  bool inStart_ = false;
  bool inTick_ = false;  // no tick inside a tick
  bool stopRequested_ = false;
  // A refresh found every dispatched row in; the next tick counts towards completion
  // unless a report or a stop came in between.
  bool allInAtRefresh_ = false;
  std::int32_t dispatchedCount_ = 0;
  std::int32_t dispatchTotal_ = 0;
  std::int32_t handedOut_ = 0;  // rows given to workers so far
  std::int32_t completionTicks_ = 0;
  std::int32_t stopGraceTicks_ = 0;
  std::int32_t scanStartSecond_ = 0;
  std::deque<Launched> launched_;  // in the order of the starts
  std::unique_ptr<SweepEngine> sweep_;
  std::string sweepNotice_;
};

}  // namespace korvane
