#pragma once
// The scan controller: the dispatch, the refresh and grace ticks, the grid and the
// filters of a scan. QtCore only; it never opens a window. It checks a range, prepares
// ScanTable, hands the addresses to workers, applies their reports, decides when the scan
// is over and keeps ScanSnapshot; it tells its view what to show through ScanView.
// ScanSession owns it, with the report socket and the MAC lookups; front ends talk to
// the session.
//
// Timer1 (500 ms, ScanRefreshTick) and Timer3 (5000 ms, StopGraceTick) belong to the controller.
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
#include "core/scan_rules.h"
#include "core/scan_table.h"
#include "core/worker_report.h"
#include "scanner/engine/scan_view.h"
#include "scanner/engine/sweep_engine.h"
#include "scanner/engine/worker_launcher.h"

namespace korvane {

// How StartScan ended.
enum class StartOutcome {
  Rejected,    // a range end is no address, or the range is too large: message shown, nothing changed
  Busy,        // a start while the dispatch loop of a scan runs: ignored
  NoAddress,   // the range holds no address: the scan ended at once (NoAddressStatus)
  Dispatched,  // every address was handed out; reports complete the scan
  Stopped,     // StopScan ended the dispatch; the grace period completes the scan
  Failed,      // a launch failed (ShowFailure); the scan runs until StopScan
  Abandoned,   // the controller was destroyed during the dispatch
};

// The controller's two timers.
enum class ScanTimer {
  Refresh,    // Timer1: redraws while a scan runs and decides when it is over
  StopGrace,  // Timer3: counts the grace period after Stop
};

struct ScanControllerConfig {
  // Folder the worker file is started from (the data folder).
  std::string DataFolder;
  // Records a scanned range ("first" + 40 spaces + "last") in the group list; none: not recorded.
  std::function<void(const std::string& newListEntry)> SaveNewGroup;
  // The pause after every address (ms, already bounded to 0..100). Default: sleeps the thread.
  std::function<void(int ms)> Sleep;
  // Time of day in seconds (hour * 3600 + minute * 60 + second). Default: local time.
  std::function<std::int32_t()> SecondOfDay;
  // A steady clock in milliseconds, for the time workers may take. Default: the monotonic clock.
  std::function<std::int64_t()> NowMs;
  // Empty: the controller runs Timer1 and Timer3 itself. Set: the timers are only switched
  // through it, and the caller calls ScanRefreshTick and StopGraceTick (tests).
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
};

class ScanController : public QObject {
  Q_OBJECT
 public:
  // The completion's MAC lookups, given the time of day the scan started; ScanSnapshot is
  // taken when they return. They may yield.
  using CompletionLookups = std::function<void(std::int32_t scanStartSecond)>;

  // `process` is shared with the main window (which window started last); `progress`
  // holds the live table and counters that reports change.
  ScanController(WorkerLauncher& launcher, ScanView& view, ProcessState& process,
                 ScanProgress& progress, ScanOptions& options, ScanControllerConfig config,
                 CompletionLookups lookups, QObject* parent = nullptr);
  ~ScanController() override;

  // The handle workers send their reports to (field 0 of their command line); 0 until
  // the report socket is open.
  void SetReportHandle(std::uint32_t handle) { handle_ = handle; }

  StartOutcome StartScan(const std::string& textIP, const std::string& textIP2);
  // A scan of these addresses (dotted, valid), in this order: a row each. The range is
  // not recorded in the group list. Refused above MaxScanAddresses.
  StartOutcome StartScanAddresses(std::vector<std::string> addresses);
  void ScanRefreshTick();  // Timer1
  void StopScan();
  void StopGraceTick();  // Timer3
  void SweepTick();      // the sweep's timer, for a caller that switches it (SwitchSweepTimer)
  // Applies a worker report; Text2 shows the count-down.
  ReportEffect ApplyWorkerReport(const WorkerReport& report);
  void ScrollBarMoved(int value);
  // The mouse over Text2: it shows the website address.
  void PointAtStatus();
  // The caption the MAC lookups end with.
  void ShowFinishedCaption(const std::string& text);
  void ApplyFilter(ScanFilter mode);
  void RenderGrid();
  void ClearGridRows();

  const ScanTable& Snapshot() const { return snapshot_; }  // ScanSnapshot
  bool ScanRunning() const { return phase_ == ScanPhase::Dispatching || phase_ == ScanPhase::Collecting; }

 private:
  // What Text2 shows, as far as decisions go: only the completion mark counts.
  enum class StatusLine { Other, CompletionMark };

  StartOutcome StartPrepared(std::vector<std::string> addresses, const std::optional<std::string>& groupEntry);
  void ResetForStart();
  StartOutcome EndWithoutAddress();
  StartOutcome Dispatch(int count);
  StartOutcome Sweep(int count);
  void ApplySweepRow(const SweepRowResult& row);
  // Text2's count-down and the progress after a report or a sweep's result.
  void TellApplied(ReportEffect effect);
  void DropSweep();
  Status Launch(const WorkerLaunch& launch);
  void Complete();
  void SetPhase(ScanPhase phase);
  void SetStatus(StatusLine line, const std::string& text);
  void TellProgress();
  void SetScroll(int minimum, int maximum, int value);
  void SetTimer(ScanTimer timer, bool on);
  void WorkerEnded(LaunchId launch, bool clean);
  void CloseLostRows();

  // A worker start whose rows are not all answered yet.
  struct Launched {
    LaunchId Id = 0;
    int FirstRow = 0, Rows = 0;
    std::int64_t StartMs = 0;
    std::int64_t EndedMs = -1;  // when the launcher heard it end; -1: not yet
    bool CleanEnd = false;      // ended with status 0, or the row it was on is closed already
  };

  WorkerLauncher& launcher_;
  ScanView& view_;
  ProcessState& process_;
  ScanProgress& progress_;
  ScanOptions& options_;
  ScanControllerConfig config_;
  CompletionLookups lookups_;
  QTimer timer1_, timer3_;

  std::uint32_t handle_ = 0;
  ScanPhase phase_ = ScanPhase::Idle;
  std::string status_;
  StatusLine statusLine_ = StatusLine::Other;
  ScanTable snapshot_{1};
  // After Show Active or Show Inactive the grid shows these rows of the snapshot; the
  // live table stays indexed by the workers' rows, so a late report lands in its own row.
  std::vector<std::int32_t> filterRows_;
  bool filterInForce_ = false;
  bool inStart_ = false;  // a start never begins inside a start's dispatch
  bool inTick_ = false;   // nor a tick inside a tick
  bool scanFinished_ = false;  // set at completion and by a filter: scrolling redraws
  bool userScrolled_ = false;
  bool stopRequested_ = false;
  std::uint64_t generation_ = 0;  // counts starts, so a completion knows its scan is still current
  std::int32_t dispatchedCount_ = 0;
  std::int32_t dispatchTotal_ = 0;
  std::int32_t handedOut_ = 0;  // rows given to workers so far
  std::int32_t completionTicks_ = 0;
  std::int32_t stopGraceTicks_ = 0;
  std::int32_t scanStartSecond_ = 0;
  int scrollMinimum_ = 0, scrollMaximum_ = 0, scrollValue_ = 0;
  std::deque<Launched> launched_;  // in the order of the starts
  std::unique_ptr<SweepEngine> sweep_;  // the running sweep scan's engine, if any
};

}  // namespace korvane
