#include "scanner/engine/scan_controller.h"

#include <QPointer>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/address_rules.h"
#include "core/list_file.h"
#include "platform/files/data_folder.h"
#include "platform/process/event_yield.h"
#include "scanner/engine/worker_install.h"

namespace korvane {
namespace {

constexpr int kRefreshIntervalMs = 500;  // Timer1
constexpr int kGraceIntervalMs = 5000;   // Timer3
constexpr int kGraceTicks = 3;           // a stopped scan completes after 3 grace ticks
constexpr int kCompletionTicks = 2;      // ticks that must see the completion mark
constexpr int kYieldsPerAddress = 51;    // then one more after counting the address
// After a worker ended unclean, the time its last datagrams get to arrive before the row
// it was working on is taken as lost.
constexpr std::int64_t kLostSettleMs = 1000;
constexpr std::int64_t kWorkerLifeMs = std::int64_t{WorkerLifeSeconds} * 1000;

// A range to scan, as StartScan takes it.
struct ScanRange {
  std::string First, Last;  // normal form
  AddressParts FirstParts{}, LastParts{};
  std::int64_t Count = 0;
};

// The range of the two fields, or the message that refuses it.
Result<ScanRange> CheckRange(const std::string& textIP, const std::string& textIP2) {
  ScanRange range;
  range.First = ValidateTarget(textIP);
  if (range.First.empty() || range.First == InvalidAddressMarker) return Fail(InvalidAddressMessage(textIP));
  range.Last = ValidateTarget(textIP2);
  if (range.Last.empty() || range.Last == InvalidAddressMarker) return Fail(InvalidAddressMessage(textIP2));
  range.FirstParts = *SplitAddressParts(range.First);
  range.LastParts = *SplitAddressParts(range.Last);
  range.Count = RangeAddressCount(range.FirstParts, range.LastParts);
  // Refused before anything changes: the grid's scroll bar cannot address more rows.
  if (range.Count > MaxScanAddresses) return Fail(RangeTooLargeMessage(range.First, range.Last, range.Count));
  return range;
}

}  // namespace

ScanController::ScanController(WorkerLauncher& launcher, ScanView& view, ProcessState& process,
                               ScanProgress& progress, ScanOptions& options, ScanControllerConfig config,
                               CompletionLookups lookups, QObject* parent)
    : QObject(parent),
      launcher_(launcher),
      view_(view),
      process_(process),
      progress_(progress),
      options_(options),
      config_(std::move(config)),
      lookups_(std::move(lookups)) {
  if (!config_.Sleep)
    config_.Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  if (!config_.SecondOfDay)
    config_.SecondOfDay = [] { return QTime::currentTime().msecsSinceStartOfDay() / 1000; };
  if (!config_.NowMs) {
    config_.NowMs = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  launcher_.SetEndedHandler([this](LaunchId launch, bool clean) { WorkerEnded(launch, clean); });
  timer1_.setInterval(kRefreshIntervalMs);
  timer3_.setInterval(kGraceIntervalMs);
  connect(&timer1_, &QTimer::timeout, this, &ScanController::ScanRefreshTick);
  connect(&timer3_, &QTimer::timeout, this, &ScanController::StopGraceTick);
}

ScanController::~ScanController() {
  launcher_.SetEndedHandler({});
  DropSweep();
}

// A sweep that a new start or the end of the controller leaves behind stops and goes;
// its rows no longer reach the table.
void ScanController::DropSweep() {
  if (!sweep_) return;
  sweep_->disconnect(this);
  sweep_->Stop();
  // Not deleted here: this may run inside one of its signals.
  sweep_.release()->deleteLater();
}

void ScanController::SetTimer(ScanTimer timer, bool on) {
  if (config_.SwitchTimer) {
    config_.SwitchTimer(timer, on);
    return;
  }
  QTimer& t = timer == ScanTimer::Refresh ? timer1_ : timer3_;
  if (on) t.start(); else t.stop();
}

void ScanController::SetPhase(ScanPhase phase) {
  phase_ = phase;
  view_.ScanPhaseChanged(phase);
}

void ScanController::SetStatus(StatusLine line, const std::string& text) {
  statusLine_ = line;
  if (text == status_) return;
  status_ = text;
  view_.ShowStatusText(status_);
}

void ScanController::PointAtStatus() { SetStatus(StatusLine::Other, std::string(ProductWebsiteAddress)); }

void ScanController::ShowFinishedCaption(const std::string& text) { SetStatus(StatusLine::Other, text); }

void ScanController::SweepTick() {
  if (sweep_) sweep_->Tick();
}

void ScanController::TellProgress() {
  view_.ShowProgress({progress_.RemainingCount, progress_.AliveCount, progress_.DeadCount, progress_.IgnoredCount,
                      progress_.LostCount});
}

void ScanController::SetScroll(int minimum, int maximum, int value) {
  scrollMinimum_ = minimum;
  scrollMaximum_ = maximum;
  // A scroll bar keeps its value within its bounds.
  scrollValue_ = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
  view_.SetScrollBar(scrollMinimum_, scrollMaximum_, scrollValue_);
}

StartOutcome ScanController::StartScan(const std::string& textIP, const std::string& textIP2) {
  // Enter in TextIP2 still works while the Start button is disabled; a second dispatch
  // inside the first would write the old range's rows into the new table.
  if (inStart_) return StartOutcome::Busy;
  const Result<ScanRange> range = CheckRange(textIP, textIP2);
  if (!range) {
    view_.ShowMessage(ScanMessageIcon::Error, range.error());
    return StartOutcome::Rejected;
  }
  return StartPrepared(RangeAddresses(range->FirstParts, range->LastParts),
                       GroupEntryText(range->First, range->Last));
}

StartOutcome ScanController::StartScanAddresses(std::vector<std::string> addresses) {
  if (inStart_) return StartOutcome::Busy;
  if (static_cast<std::int64_t>(addresses.size()) > MaxScanAddresses) {
    view_.ShowMessage(ScanMessageIcon::Error, std::to_string(addresses.size()) +
                                                  " addresses given; a scan can take at most " +
                                                  std::to_string(MaxScanAddresses) + ".");
    return StartOutcome::Rejected;
  }
  return StartPrepared(std::move(addresses), std::nullopt);
}

StartOutcome ScanController::StartPrepared(std::vector<std::string> addresses,
                                           const std::optional<std::string>& groupEntry) {
  QPointer<ScanController> self(this);
  inStart_ = true;
  ResetForStart();
  YieldEvents(1);
  if (!self) return StartOutcome::Abandoned;
  stopGraceTicks_ = 0;
  SetTimer(ScanTimer::StopGrace, false);
  userScrolled_ = false;
  view_.ShowCounters("", "", "");
  SetPhase(ScanPhase::Dispatching);
  SetTimer(ScanTimer::Refresh, true);

  if (config_.SaveNewGroup && groupEntry) {
    config_.SaveNewGroup(*groupEntry);  // may yield
    if (!self) return StartOutcome::Abandoned;
  }

  const int n = static_cast<int>(addresses.size());
  progress_.RemainingCount = n;
  progress_.Table.assign(static_cast<std::size_t>(n) + 1, ScanRecord{});
  TellProgress();
  SetStatus(StatusLine::Other, std::string(ScanningStatus));
  for (int j = 0; j < n; ++j)
    progress_.Table[static_cast<std::size_t>(j)].Address = std::move(addresses[static_cast<std::size_t>(j)]);

  if (n == 0) return EndWithoutAddress();

  const StartOutcome outcome = options_.FastSweep ? Sweep(n) : Dispatch(n);
  if (outcome == StartOutcome::Abandoned) return outcome;
  inStart_ = false;
  // A completion inside the dispatch (a modal dialog let the grace period run out) stays.
  if (phase_ == ScanPhase::Dispatching) SetPhase(ScanPhase::Collecting);
  return outcome;
}

// Everything a start clears before its first yield.
void ScanController::ResetForStart() {
  ++generation_;
  scanStartSecond_ = config_.SecondOfDay();
  view_.SetStartAndFilterEnabled(false);
  snapshot_.assign(1, ScanRecord{});
  process_.ReportMode = ReportMode::Scan;
  stopRequested_ = false;
  ClearGridRows();
  dispatchedCount_ = 0;
  handedOut_ = 0;
  launched_.clear();
  DropSweep();
  progress_.ReportCount = 0;
  progress_.LostCount = 0;
  progress_.IgnoredCount = 0;
  completionTicks_ = 0;
  dispatchTotal_ = 0;
  progress_.AliveCount = 0;
  progress_.DeadCount = 0;
  scanFinished_ = false;
  filterInForce_ = false;
  filterRows_.clear();
  SetScroll(0, 0, 0);
}

StartOutcome ScanController::EndWithoutAddress() {
  // Nothing will ever report, so the completion mark would never come: end the scan
  // here, with a status that says why, instead of leaving "Scanning ..." until Stop.
  dispatchTotal_ = 0;
  phase_ = ScanPhase::Completing;
  SetTimer(ScanTimer::Refresh, false);
  view_.SetStartAndFilterEnabled(true);
  scanFinished_ = true;
  SetStatus(StatusLine::Other, std::string(NoAddressStatus));
  snapshot_ = progress_.Table;
  inStart_ = false;
  SetPhase(ScanPhase::Completed);
  return StartOutcome::NoAddress;
}

StartOutcome ScanController::Dispatch(int count) {
  QPointer<ScanController> self(this);
  int lastTripleEnd = -1;
  for (int j = 0; j < count; ++j) {
    if (auto launch = DispatchStep(j, count, lastTripleEnd)) {
      if (const Status launched = Launch(*launch); !launched) {
        dispatchTotal_ = 0;
        view_.ShowFailure(launched.error());
        return StartOutcome::Failed;
      }
      handedOut_ = launch->FirstRow + launch->Rows;
      ScanRefreshTick();
      if (!self) return StartOutcome::Abandoned;
    }
    config_.Sleep(BoundedScanDelay(options_.ScanDelay));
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
StartOutcome ScanController::Sweep(int count) {
  std::unique_ptr<SweepSocket> socket =
      config_.NewSweepSocket ? config_.NewSweepSocket() : std::make_unique<IcmpSweepSocket>();
  SweepEngineConfig engineConfig;
  engineConfig.Settings.RatePerSecond = std::max(options_.SweepRate, 1);
  engineConfig.LookUpLive = config_.SweepLookUpLive;
  engineConfig.MaxLookups = config_.SweepMaxLookups;
  engineConfig.SwitchTimer = config_.SwitchSweepTimer;
  sweep_ = std::make_unique<SweepEngine>(std::move(socket), std::move(engineConfig));
  connect(sweep_.get(), &SweepEngine::RowDone, this, &ScanController::ApplySweepRow);
  // No report can trail a finished sweep, so the ticks that wait for stragglers run at
  // once instead of Timer1's pace; from the event loop, never inside a caller.
  connect(
      sweep_.get(), &SweepEngine::AllDone, this,
      [this, scan = generation_] {
        QPointer<ScanController> self(this);
        for (int i = 0; i < kCompletionTicks + 1 && self && scan == generation_ && ScanRunning() && !inStart_; ++i)
          ScanRefreshTick();
      },
      Qt::QueuedConnection);
  // The rows hold the window's normal form; one that is no address goes to 0.0.0.0,
  // which is sent nothing and fails at its turn.
  std::vector<IpAddress> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j)
    addresses.push_back(TargetAddress(progress_.Table[static_cast<std::size_t>(j)].Address).value_or(IpAddress()));
  if (const Status started = sweep_->Start(addresses); !started) {
    sweep_.reset();
    dispatchTotal_ = 0;
    // As a failed worker start, the scan stays until Stop.
    view_.ShowMessage(ScanMessageIcon::Warning, started.error());
    return StartOutcome::Failed;
  }
  dispatchedCount_ = count;
  handedOut_ = count;
  dispatchTotal_ = count;
  ScanRefreshTick();
  return StartOutcome::Dispatched;
}

void ScanController::ApplySweepRow(const SweepRowResult& row) {
  ScanResult result;
  result.Row = row.Row;
  if (row.Outcome == SweepOutcome::Reply) {
    result.Outcome = ScanOutcome::Alive;
    result.RttUs = row.Microseconds;
    result.Ttl = static_cast<std::int32_t>(row.Ttl);
    result.Via = "echo";
    result.Name = row.Live.Host;
    result.Mac = row.Live.Mac;
  } else {
    result.Outcome = ScanOutcome::Dead;
    result.Status = row.Status;
    result.Reason = SweepReasonText(row.Outcome, row.Status);
  }
  TellApplied(ApplyScanResult(result, progress_));
}

Status ScanController::Launch(const WorkerLaunch& launch) {
  if (handle_ == 0) return Fail("No report socket is open for this window, so no worker could report back");
  std::vector<WorkerSlot> workerSlots;
  for (int r = launch.FirstRow; r < launch.FirstRow + launch.Rows; ++r)
    workerSlots.push_back({RowAddress(progress_.Table, r), std::to_string(r)});
  const std::string workerPath = AppendBackslash(config_.DataFolder) + WorkerFileName();
  const Result<LaunchId> started =
      launcher_.LaunchWorker(workerPath, ScanWorkerCommandLine(handle_, workerSlots, options_.ThreadRate));
  if (!started) return Fail(started.error());
  launched_.push_back({*started, launch.FirstRow, launch.Rows, config_.NowMs()});
  return Ok();
}

void ScanController::WorkerEnded(LaunchId launch, bool clean) {
  const auto found = std::lower_bound(launched_.begin(), launched_.end(), launch,
                                      [](const Launched& l, LaunchId id) { return l.Id < id; });
  if (found == launched_.end() || found->Id != launch) return;  // all answered, or an earlier scan's
  found->EndedMs = config_.NowMs();
  found->CleanEnd = clean;
}

// Rows whose answer can no longer come are closed as "Lost", so a scan always completes:
// every row of a worker whose time is up (a worker and its copies end by themselves
// within WorkerLifeSeconds), and, shortly after a worker ended unclean, the row it was
// working on. It takes its rows in order and hands the rest to a copy only after a
// reply, so its first unanswered row was its own; the rows after it may be a copy's.
void ScanController::CloseLostRows() {
  const std::int64_t now = config_.NowMs();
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

void ScanController::ScanRefreshTick() {
  if (inTick_ || !ScanRunning()) return;
  QPointer<ScanController> self(this);
  inTick_ = true;
  CloseLostRows();
  if (statusLine_ == StatusLine::CompletionMark) ++completionTicks_;
  if (completionTicks_ < kCompletionTicks && stopGraceTicks_ < kGraceTicks) {
    const ScrollBounds bounds = GridScrollBounds(dispatchedCount_);
    SetScroll(bounds.Minimum, bounds.Maximum, scrollValue_);  // not the user's scrolling
    if (!userScrolled_) {
      SetScroll(scrollMinimum_, scrollMaximum_, scrollMaximum_);  // follow the newest row
      YieldEvents(1);
      if (!self) return;
      userScrolled_ = false;
    }
    RenderGrid();
    inTick_ = false;
    return;
  }
  inTick_ = false;
  Complete();
}

void ScanController::Complete() {
  QPointer<ScanController> self(this);
  phase_ = ScanPhase::Completing;
  SetStatus(StatusLine::Other, std::string(ProductWebsiteAddress));
  SetTimer(ScanTimer::Refresh, false);
  view_.SetStartAndFilterEnabled(true);
  scanFinished_ = true;
  SetPhase(ScanPhase::Completing);
  if (!self) return;
  const std::uint64_t scan = generation_;
  if (lookups_) {
    lookups_(scanStartSecond_);  // yields; Start is enabled again meanwhile
    if (!self) return;
  }
  // A scan started during the lookups keeps its own (empty) snapshot.
  if (scan != generation_) return;
  snapshot_ = progress_.Table;
  SetPhase(ScanPhase::Completed);
}

void ScanController::StopScan() {
  stopRequested_ = true;
  if (sweep_ && !sweep_->Finished() && ScanRunning()) {
    // Rows never sent get no report, as rows never handed to a worker; the count-down
    // goes on from the rows in flight.
    sweep_->Stop();
    dispatchedCount_ = dispatchTotal_ = handedOut_ = sweep_->RowsStarted();
    progress_.RemainingCount = std::max(handedOut_ - progress_.ReportCount, 0);
    TellProgress();
  }
  SetTimer(ScanTimer::StopGrace, true);
  SetStatus(StatusLine::Other, std::string(ProductWebsiteAddress));
}

void ScanController::StopGraceTick() {
  ++stopGraceTicks_;
  if (stopGraceTicks_ > kGraceTicks - 1) SetTimer(ScanTimer::StopGrace, false);
}

ReportEffect ScanController::ApplyWorkerReport(const WorkerReport& report) {
  // Always into the live table: a filter only changes which rows the grid shows. The
  // report reached this scan's own socket, so it is the scan's, whatever the main
  // window started since.
  const ReportEffect effect = OnWorkerReport(report, ReportWindow::Scan, process_, progress_);
  TellApplied(effect);
  return effect;
}

void ScanController::TellApplied(ReportEffect effect) {
  if (effect == ReportEffect::ScanCounted) {
    SetStatus(StatusLine::Other, std::to_string(progress_.RemainingCount));
    TellProgress();
  } else if (effect == ReportEffect::ScanIgnored) {
    TellProgress();
  }
}

void ScanController::ScrollBarMoved(int value) {
  scrollValue_ = std::clamp(value, std::min(scrollMinimum_, scrollMaximum_),
                            std::max(scrollMinimum_, scrollMaximum_));
  userScrolled_ = true;
  if (scanFinished_) RenderGrid();
}

void ScanController::ClearGridRows() { view_.DrawGridRows(GridRows{}); }

void ScanController::RenderGrid() {
  if (dispatchedCount_ <= 0) {
    ClearGridRows();
    return;
  }
  const GridWindow window = ChooseGridWindow(scrollValue_, dispatchTotal_, scrollMaximum_);
  const GridDrawing drawing = filterInForce_ ? DrawGridWindow(snapshot_, filterRows_, window)
                                             : DrawGridWindow(progress_.Table, window);
  view_.DrawGridRows(drawing.Rows);
  if (!drawing.Complete) {
    view_.ShowMessage(ScanMessageIcon::Warning, drawing.Complete.error() + " (11)");
    return;
  }
  view_.ShowCounters(std::to_string(progress_.AliveCount), "/", std::to_string(progress_.DeadCount));
  if (progress_.ReportCount >= dispatchTotal_ && dispatchTotal_ > 0)
    SetStatus(StatusLine::CompletionMark, std::string(CompletionMark));
}

void ScanController::ApplyFilter(ScanFilter mode) {
  // Without a completed scan there is nothing to filter; the live table (perhaps of a
  // running scan) stays as it is.
  if (snapshot_.size() <= 1) return;
  scanFinished_ = false;
  filterInForce_ = mode != ScanFilter::All;
  std::int32_t kept = 0;
  if (filterInForce_) {
    filterRows_ = FilterRowIndices(snapshot_, mode);
    kept = static_cast<std::int32_t>(filterRows_.size());
  } else {
    // "All" puts the completed scan back: reports that came after it are no longer shown.
    filterRows_.clear();
    progress_.Table = snapshot_;
    kept = static_cast<std::int32_t>(snapshot_.size()) - 1;
  }
  // Nothing kept: the grid goes on showing what it showed.
  if (kept == 0) return;
  dispatchedCount_ = kept;
  dispatchTotal_ = kept;
  progress_.ReportCount = 0;
  completionTicks_ = 0;
  const ScrollBounds bounds = GridScrollBounds(kept);
  SetScroll(bounds.Minimum, bounds.Maximum, bounds.Maximum);
  RenderGrid();
  scanFinished_ = true;
}

}  // namespace korvane
