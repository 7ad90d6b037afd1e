#include "scanner/engine/scan_run.h"

#include <QPointer>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/address_rules.h"
#include "platform/files/data_folder.h"
#include "platform/process/event_yield.h"
#include "scanner/engine/worker_install.h"

namespace korvane {
namespace {

constexpr int kRefreshIntervalMs = 500;  // Timer1
constexpr int kGraceIntervalMs = 5000;   // Timer3
constexpr int kGraceTicks = 3;           // a stopped scan completes after 3 grace ticks
constexpr int kCompletionTicks = 2;      // ticks that must find every row in
constexpr int kYieldsPerAddress = 51;    // then one more after counting the address
// After a worker ended unclean, the time its last datagrams get to arrive before the row
// it was working on is taken as lost.
constexpr std::int64_t kLostSettleMs = 1000;
constexpr std::int64_t kWorkerLifeMs = std::int64_t{WorkerLifeSeconds} * 1000;

std::int32_t LocalSecondOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 1000; }

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ScanRun::ScanRun(WorkerLauncher& launcher, ProcessState& process, const ScanOptions& options,
                 const ScanRunConfig& config, const ScanLookupConfig& lookups, std::uint32_t handle, QObject* parent)
    : QObject(parent),
      launcher_(launcher),
      process_(process),
      options_(options),
      config_(config),
      handle_(handle),
      lookups_(progress_.Table,
               ScanLookupHooks{.RowsChanged = [this] { emit RowsUpdated(); },
                               .Done = [this](std::int32_t seconds) { emit LookupsDone(seconds); },
                               .Superseded = [this] { return retired_; }},
               lookups) {
  timer1_.setInterval(kRefreshIntervalMs);
  timer3_.setInterval(kGraceIntervalMs);
  connect(&timer1_, &QTimer::timeout, this, &ScanRun::RefreshTick);
  connect(&timer3_, &QTimer::timeout, this, &ScanRun::StopGraceTick);
}

ScanRun::~ScanRun() { DropSweep(); }

void ScanRun::Retire() {
  if (retired_) return;
  retired_ = true;
  stopRequested_ = true;  // a dispatch still running ends after its address
  disconnect(this, nullptr, nullptr, nullptr);
  SetTimer(ScanTimer::Refresh, false);
  SetTimer(ScanTimer::StopGrace, false);
  DropSweep();
}

// A sweep that the end of the run leaves behind stops and goes; its rows no longer
// reach the table.
void ScanRun::DropSweep() {
  if (!sweep_) return;
  sweep_->disconnect(this);
  sweep_->Stop();
  // Not deleted here: this may run inside one of its signals.
  sweep_.release()->deleteLater();
}

void ScanRun::SetTimer(ScanTimer timer, bool on) {
  if (retired_ && on) return;
  if (config_.SwitchTimer) {
    config_.SwitchTimer(timer, on);
    return;
  }
  QTimer& t = timer == ScanTimer::Refresh ? timer1_ : timer3_;
  if (on) t.start(); else t.stop();
}

void ScanRun::SetPhase(ScanPhase phase) {
  phase_ = phase;
  emit PhaseChanged(phase);
}

ScanCounts ScanRun::Counts() const {
  return {progress_.RemainingCount, progress_.AliveCount, progress_.DeadCount, progress_.IgnoredCount,
          progress_.LostCount};
}

void ScanRun::TellProgress() { emit ProgressChanged(Counts()); }

void ScanRun::SweepTick() {
  if (sweep_) sweep_->Tick();
}

StartOutcome ScanRun::Start(ScanPlan plan) {
  if (started_) return StartOutcome::Busy;
  started_ = true;
  QPointer<ScanRun> self(this);
  inStart_ = true;
  scanStartSecond_ = config_.SecondOfDay ? config_.SecondOfDay() : LocalSecondOfDay();
  process_.ReportMode = ReportMode::Scan;
  emit Preparing();
  if (!self) return StartOutcome::Abandoned;
  YieldEvents(1);
  if (!self) return StartOutcome::Abandoned;
  SetPhase(ScanPhase::Dispatching);
  SetTimer(ScanTimer::Refresh, true);

  if (config_.SaveNewGroup && plan.GroupEntry) {
    config_.SaveNewGroup(*plan.GroupEntry);  // may yield
    if (!self) return StartOutcome::Abandoned;
  }

  const int n = static_cast<int>(plan.Addresses.size());
  progress_.RemainingCount = n;
  progress_.Table.assign(static_cast<std::size_t>(n) + 1, ScanRecord{});
  for (int j = 0; j < n; ++j)
    progress_.Table[static_cast<std::size_t>(j)].Address = std::move(plan.Addresses[static_cast<std::size_t>(j)]);
  TellProgress();
  emit TableReady(n);
  if (!self) return StartOutcome::Abandoned;

  if (n == 0) return EndWithoutAddress();

  const StartOutcome outcome = options_.FastSweep ? Sweep(n) : Dispatch(n);
  if (outcome == StartOutcome::Abandoned) return outcome;
  inStart_ = false;
  // A completion inside the dispatch (a modal dialog let the grace period run out) stays.
  if (phase_ == ScanPhase::Dispatching) SetPhase(ScanPhase::Collecting);
  return outcome;
}

StartOutcome ScanRun::EndWithoutAddress() {
  // Nothing will ever report, so the scan could never complete: end it here, with a
  // reason that says why, instead of leaving it running until Stop.
  phase_ = ScanPhase::Completing;
  SetTimer(ScanTimer::Refresh, false);
  inStart_ = false;
  QPointer<ScanRun> self(this);
  emit Finished(ScanEnd::NoAddress);
  if (!self) return StartOutcome::Abandoned;
  snapshot_ = progress_.Table;
  SetPhase(ScanPhase::Completed);
  return StartOutcome::NoAddress;
}

StartOutcome ScanRun::Dispatch(int count) {
  QPointer<ScanRun> self(this);
  int lastTripleEnd = -1;
  for (int j = 0; j < count; ++j) {
    if (auto launch = DispatchStep(j, count, lastTripleEnd)) {
      if (const Status launched = Launch(*launch); !launched) {
        dispatchTotal_ = 0;
        emit Problem(ScanProblem::WorkerFailed, launched.error());
        return self ? StartOutcome::Failed : StartOutcome::Abandoned;
      }
      handedOut_ = launch->FirstRow + launch->Rows;
      RefreshTick();
      if (!self) return StartOutcome::Abandoned;
    }
    const int pause = BoundedScanDelay(options_.ScanDelay);
    if (config_.Sleep) config_.Sleep(pause); else std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    if (!self) return StartOutcome::Abandoned;
    YieldEvents(kYieldsPerAddress);
    if (!self) return StartOutcome::Abandoned;
    ++dispatchedCount_;
    YieldEvents(1);
    if (!self) return StartOutcome::Abandoned;
    if (stopRequested_) {
      dispatchTotal_ = dispatchedCount_;
      // The count-down goes on from what is really outstanding: the rows handed to
      // workers less the reports already in.
      progress_.RemainingCount = handedOut_ - progress_.ReportCount;
      TellProgress();
      return StartOutcome::Stopped;
    }
  }
  dispatchTotal_ = dispatchedCount_;
  return StartOutcome::Dispatched;
}

// The sweep: every row goes out on one socket at the rate the options say; each row's
// result lands in its row as a worker's report for it would, so counters, grid,
// completion and exports are the worker scan's.
StartOutcome ScanRun::Sweep(int count) {
  std::unique_ptr<SweepSocket> socket =
      config_.NewSweepSocket ? config_.NewSweepSocket() : std::make_unique<IcmpSweepSocket>();
  SweepEngineConfig engineConfig;
  engineConfig.Settings.RatePerSecond = std::max(options_.SweepRate, 1);
  if (options_.SweepTimeoutMs > 0) engineConfig.Settings.TimeoutNs = std::int64_t{options_.SweepTimeoutMs} * 1'000'000;
  engineConfig.Liveness.Arp = options_.SweepArp;
  engineConfig.Liveness.Tcp = options_.SweepTcp;
  engineConfig.Liveness.TcpPorts = options_.SweepTcpPorts;
  engineConfig.Liveness.AdaptiveTimeout = options_.SweepTimeoutMs <= 0;
  engineConfig.ReadRoutes = config_.SweepReadRoutes;
  engineConfig.ReadNeighbours = config_.SweepReadNeighbours;
  engineConfig.NewArpSocket = config_.NewSweepArpSocket;
  engineConfig.NewTcpProber = config_.NewSweepTcpProber;
  engineConfig.LookUpLive = config_.SweepLookUpLive;
  engineConfig.MaxLookups = config_.SweepMaxLookups;
  engineConfig.SwitchTimer = config_.SwitchSweepTimer;
  sweep_ = std::make_unique<SweepEngine>(std::move(socket), std::move(engineConfig));
  connect(sweep_.get(), &SweepEngine::RowDone, this, &ScanRun::ApplySweepRow);
  // No report can trail a finished sweep, so the ticks that wait for stragglers run at
  // once instead of Timer1's pace; from the event loop, never inside a caller.
  connect(
      sweep_.get(), &SweepEngine::AllDone, this,
      [this] {
        QPointer<ScanRun> self(this);
        for (int i = 0; i < kCompletionTicks + 1 && self && Running() && !inStart_; ++i) RefreshTick();
      },
      Qt::QueuedConnection);
  // The rows hold the normal form; one that is no address goes to 0.0.0.0, which is
  // sent nothing and fails at its turn.
  std::vector<IpAddress> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j)
    addresses.push_back(TargetAddress(progress_.Table[static_cast<std::size_t>(j)].Address).value_or(IpAddress()));
  if (const Status started = sweep_->Start(addresses); !started) {
    sweep_.reset();
    dispatchTotal_ = 0;
    // As a failed worker start, the scan stays until Stop.
    QPointer<ScanRun> self(this);
    emit Problem(ScanProblem::SweepFailed, started.error());
    return self ? StartOutcome::Failed : StartOutcome::Abandoned;
  }
  dispatchedCount_ = count;
  handedOut_ = count;
  dispatchTotal_ = count;
  sweepNotice_ = sweep_->Notice();
  if (sweep_->LinkMode() == ArpMode::NeighbourTable)
    sweepNotice_ = "ARP requests need cap_net_raw (or root): the kernel's neighbour table tells which hosts on the "
                   "link answered";
  RefreshTick();
  return StartOutcome::Dispatched;
}

void ScanRun::ApplySweepRow(const SweepRowResult& row) {
  ScanResult result;
  result.Row = row.Row;
  if (row.Outcome == SweepOutcome::Reply) {
    result.Outcome = ScanOutcome::Alive;
    result.RttUs = row.RoundTripKnown ? row.Microseconds : -1;
    result.Ttl = row.Via == ViaEcho ? static_cast<std::int32_t>(row.Ttl) : -1;
    result.Via = row.Via;
    result.Name = row.Live.Host;
    result.Mac = row.Live.Mac;
  } else {
    result.Outcome = ScanOutcome::Dead;
    result.Status = row.Status;
    result.Reason = SweepReasonText(row.Outcome, row.Status, row.Icmp);
  }
  Applied(ApplyScanResult(result, progress_), row.Row);
}

void ScanRun::ApplyWorkerReport(const WorkerReport& report) {
  // Always into the live table. The report reached the scanner's own socket, so it is
  // the scan's, whatever the main window started since.
  const ReportEffect effect = OnWorkerReport(report, ReportWindow::Scan, process_, progress_);
  const std::optional<std::size_t> row = ReportRow(report);
  Applied(effect, row ? static_cast<std::int32_t>(*row) : -1);
}

void ScanRun::Applied(ReportEffect effect, std::int32_t row) {
  if (effect == ReportEffect::ScanCounted) {
    // A result came in since the last refresh: the completion waits for the next one
    // to find every row in.
    allInAtRefresh_ = false;
    QPointer<ScanRun> self(this);
    emit RowReported(ScanResultOfRow(progress_.Table, static_cast<std::size_t>(row)));
    if (!self) return;
    TellProgress();
  } else if (effect == ReportEffect::ScanIgnored) {
    TellProgress();
  }
}

Status ScanRun::Launch(const WorkerLaunch& launch) {
  if (handle_ == 0) return Fail("No report socket is open for this window, so no worker could report back");
  std::vector<WorkerSlot> workerSlots;
  for (int r = launch.FirstRow; r < launch.FirstRow + launch.Rows; ++r)
    workerSlots.push_back({RowAddress(progress_.Table, r), std::to_string(r)});
  const std::string workerPath = AppendBackslash(config_.WorkerFolder) + WorkerFileName();
  const Result<LaunchId> started =
      launcher_.LaunchWorker(workerPath, ScanWorkerCommandLine(handle_, workerSlots, options_.ThreadRate));
  if (!started) return Fail(started.error());
  launched_.push_back({*started, launch.FirstRow, launch.Rows, config_.NowMs ? config_.NowMs() : SteadyMs()});
  return Ok();
}

void ScanRun::WorkerEnded(LaunchId launch, bool clean) {
  const auto found = std::lower_bound(launched_.begin(), launched_.end(), launch,
                                      [](const Launched& l, LaunchId id) { return l.Id < id; });
  if (found == launched_.end() || found->Id != launch) return;  // all answered, or another run's
  found->EndedMs = config_.NowMs ? config_.NowMs() : SteadyMs();
  found->CleanEnd = clean;
}

// Rows whose answer can no longer come are closed as "Lost", so a scan always completes:
// every row of a worker whose time is up (a worker and its copies end by themselves
// within WorkerLifeSeconds), and, shortly after a worker ended unclean, the row it was
// working on. It takes its rows in order and hands the rest to a copy only after a
// reply, so its first unanswered row was its own; the rows after it may be a copy's.
void ScanRun::CloseLostRows() {
  const std::int64_t now = config_.NowMs ? config_.NowMs() : SteadyMs();
  bool closed = false;
  for (Launched& l : launched_) {
    const bool timeUp = now - l.StartMs >= kWorkerLifeMs;
    const bool endedUnclean = l.EndedMs >= 0 && !l.CleanEnd && now - l.EndedMs >= kLostSettleMs;
    if (endedUnclean) l.CleanEnd = true;  // its own row is closed once; the rest waits for the time
    for (int r = l.FirstRow; r < l.FirstRow + l.Rows && (timeUp || endedUnclean); ++r) {
      if (progress_.Table[static_cast<std::size_t>(r)].Answered) continue;
      closed = CloseLostRow(static_cast<std::size_t>(r), progress_) || closed;
      if (!timeUp) break;
    }
  }
  std::erase_if(launched_, [this](const Launched& l) {
    for (int r = l.FirstRow; r < l.FirstRow + l.Rows; ++r)
      if (!progress_.Table[static_cast<std::size_t>(r)].Answered) return false;
    return true;
  });
  if (closed) TellProgress();
}

// Completion comes on the second tick that finds every dispatched row in (about a second
// after the last result), or on the first tick after Stop's grace period has run out.
void ScanRun::RefreshTick() {
  if (inTick_ || !Running() || retired_) return;
  QPointer<ScanRun> self(this);
  inTick_ = true;
  CloseLostRows();
  if (allInAtRefresh_) ++completionTicks_;
  if (completionTicks_ < kCompletionTicks && stopGraceTicks_ < kGraceTicks) {
    emit Refresh(Extent());  // listeners may let events run
    if (!self) return;
    allInAtRefresh_ = AllReported();
    inTick_ = false;
    return;
  }
  inTick_ = false;
  Complete();
}

void ScanRun::Complete() {
  QPointer<ScanRun> self(this);
  phase_ = ScanPhase::Completing;
  SetTimer(ScanTimer::Refresh, false);
  emit Finished(completionTicks_ >= kCompletionTicks ? ScanEnd::AllReported : ScanEnd::Stopped);
  if (!self) return;
  SetPhase(ScanPhase::Completing);
  if (!self || retired_) return;
  lookups_.StartArpLookup(scanStartSecond_);  // yields; Start works again meanwhile
  // A run retired during the lookups (a newer scan started) keeps no snapshot.
  if (!self || retired_) return;
  snapshot_ = progress_.Table;
  SetPhase(ScanPhase::Completed);
}

void ScanRun::StopScan() {
  stopRequested_ = true;
  // Whatever the last refresh found, the next tick does not count towards completion.
  allInAtRefresh_ = false;
  if (sweep_ && !sweep_->Finished() && Running()) {
    // Rows never sent get no report, as rows never handed to a worker; the count-down
    // goes on from the rows in flight.
    sweep_->Stop();
    dispatchedCount_ = dispatchTotal_ = handedOut_ = sweep_->RowsStarted();
    progress_.RemainingCount = std::max(handedOut_ - progress_.ReportCount, 0);
    TellProgress();
  }
  SetTimer(ScanTimer::StopGrace, true);
}

void ScanRun::StopGraceTick() {
  ++stopGraceTicks_;
  if (stopGraceTicks_ > kGraceTicks - 1) SetTimer(ScanTimer::StopGrace, false);
}

}  // namespace korvane
