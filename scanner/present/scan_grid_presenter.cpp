/*
 * Turns a scan session's signals into what a ScanView shows: the status line, the progress bar,
 * the alive/dead counters, the scroll bar and the window of grid rows. Each handler updates the
 * presenter's state and redraws. SetStatus, SetScroll and TellProgress keep what they last sent,
 * so the view hears only of changes. Rows come from one of three sources: the live table, the
 * completed snapshot, or a list of filtered snapshot indices. Prepare returns to the live table,
 * and ApplyFilter picks one of the other two. A sorted column is served from a cached index order,
 * and the clock is injected so tests can set the time.
 */
#include "scanner/present/scan_grid_presenter.h"

#include <QPointer>
#include <algorithm>
#include <chrono>

#include "core/mac_lookup.h"
#include "platform/process/event_yield.h"

namespace korvane {
namespace {
// While a scan runs, the sort is redone at most this often: rows arrive by the hundred.
constexpr std::int64_t kResortMs = 250;

// Milliseconds of the monotonic clock, so elapsed times used for the estimate never go backwards
// when the wall clock is changed.
std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

// An empty nowMs falls back to SteadyMs, so nowMs_ is always callable.
ScanGridPresenter::ScanGridPresenter(ScanSession& session, ScanView& view, std::function<std::int64_t()> nowMs,
                                     QObject* parent)
    : QObject(parent), session_(session), view_(view), nowMs_(nowMs ? std::move(nowMs) : SteadyMs) {
  connect(&session_, &ScanSession::Preparing, this, &ScanGridPresenter::Prepare);
  connect(&session_, &ScanSession::PhaseChanged, this, [this](ScanPhase phase) {
    // Dispatching empties the three counters; the next complete grid draw fills them again.
    if (phase == ScanPhase::Dispatching) {
      running_ = true;
      view_.ShowCounters("", "", "");
    }
  });
  connect(&session_, &ScanSession::TableReady, this, [this](int rows) {
    total_ = rows;
    // The start time for SecondsLeftEstimate, taken once the row count of the scan is known.
    startMs_ = nowMs_();
    SetStatus(std::string(ScanningStatus));
    TellProgress();
  });
  // The status line counts down the rows still to come.
  connect(&session_, &ScanSession::RowReported, this, [this] {
    sortStale_ = true;
    SetStatus(std::to_string(session_.Counts().Remaining));
    TellProgress();
  });
  connect(&session_, &ScanSession::Refresh, this, &ScanGridPresenter::Refresh);
  connect(&session_, &ScanSession::Problem, this, &ScanGridPresenter::Tell);
  connect(&session_, &ScanSession::Finished, this, &ScanGridPresenter::Finish);
  connect(&session_, &ScanSession::RowsUpdated, this, [this] {
    sortStale_ = true;
    RenderGrid();
  });
  connect(&session_, &ScanSession::LookupsDone, this, [this](std::int32_t seconds) {
    // stopped_ is set by Finish, so a stopped scan's caption also counts the rows that never
    // answered.
    SetStatus(stopped_ ? ScanStoppedCaption(seconds, UnansweredRows(session_.Table())) : ScanFinishedCaption(seconds));
  });
}

void ScanGridPresenter::SetStatus(const std::string& text, bool link) {
  // The link flag is compared apart from the text, so a change of flag alone, with the same text,
  // still reaches the view.
  if (link != statusIsLink_) {
    statusIsLink_ = link;
    view_.SetStatusIsLink(link);
  }
  if (text == status_) return;
  status_ = text;
  view_.ShowStatusText(status_);
}

void ScanGridPresenter::SetScroll(int minimum, int maximum, int value) {
  scrollMinimum_ = minimum;
  scrollMaximum_ = maximum;
  // A scroll bar keeps its value within its bounds.
  scrollValue_ = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
  view_.SetScrollBar(scrollMinimum_, scrollMaximum_, scrollValue_);
}

void ScanGridPresenter::TellProgress() {
  ScanProgressView progress;
  // Progress stays default (hidden) unless a scan runs, no stop was asked and the total is known.
  // Done is capped at the total, so surplus reports cannot pass 100%.
  if (running_ && !stopRequested_ && total_ > 0) {
    progress.Visible = true;
    progress.Total = total_;
    progress.Done = std::min<std::int64_t>(session_.Extent().Reported, total_);
    progress.SecondsLeft = SecondsLeftEstimate(progress.Done, total_, nowMs_() - startMs_);
  }
  if (progress == progress_) return;
  progress_ = progress;
  view_.ShowProgress(progress_);
}

void ScanGridPresenter::Prepare() {
  // Resets every per-scan field before the scan starts, so the first rows are drawn against an
  // empty live table.
  view_.SetStartAndFilterEnabled(false);
  running_ = true;
  stopped_ = false;
  stopRequested_ = false;
  total_ = 0;
  ClearGridRows();
  scanFinished_ = false;
  source_ = Source::Live;
  filterRows_.clear();
  filterExtent_.reset();
  reportedAtFilter_ = 0;
  sortStale_ = true;
  SetScroll(0, 0, 0);
  userScrolled_ = false;
  TellProgress();
}

void ScanGridPresenter::Refresh(const ScanExtent& extent) {
  // YieldEvents runs other events, which may delete this presenter; the QPointer then reads null
  // and nothing more is touched. A ScrollBarMoved that arrives during the yield sets
  // userScrolled_, which is cleared again because that move was the presenter's own.
  QPointer<ScanGridPresenter> self(this);
  const ScrollBounds bounds = GridScrollBounds(extent.Dispatched, visibleRows_);
  SetScroll(bounds.Minimum, bounds.Maximum, scrollValue_);  // not the user's scrolling
  if (!userScrolled_) {
    SetScroll(scrollMinimum_, scrollMaximum_, scrollMaximum_);  // follow the newest row
    YieldEvents(1);
    if (!self) return;
    userScrolled_ = false;
  }
  sortStale_ = true;
  TellProgress();
  RenderGrid();
}

void ScanGridPresenter::Finish(ScanEnd end) {
  running_ = false;
  stopped_ = end == ScanEnd::Stopped;
  // Any end but NoAddress leaves the status as the website link.
  if (end == ScanEnd::NoAddress) SetStatus(std::string(NoAddressStatus));
  else SetStatus(std::string(ProductWebsiteAddress), true);
  view_.SetStartAndFilterEnabled(true);
  scanFinished_ = true;
  sortStale_ = true;
  TellProgress();
}

void ScanGridPresenter::Tell(ScanProblem problem, const std::string& text) {
  switch (problem) {
    case ScanProblem::Refused: view_.ShowMessage(ScanMessageIcon::Error, text); break;
    case ScanProblem::WorkerFailed: view_.ShowFailure(text); break;
    case ScanProblem::SweepFailed: view_.ShowMessage(ScanMessageIcon::Warning, text); break;
  }
}

void ScanGridPresenter::StopScan() {
  session_.StopScan();
  // stopRequested_ is set only for a running scan; it hides the progress bar until the next
  // Prepare.
  if (running_) stopRequested_ = true;
  SetStatus(std::string(ProductWebsiteAddress), true);
  TellProgress();
}

// While a scan runs the status line shows its progress and is no link; otherwise the
// mouse over it shows the website address, which a click opens.
void ScanGridPresenter::PointAtStatus() {
  // During a scan, hovering leaves the progress text alone; once the status is already a link,
  // setting it again sends nothing.
  if (running_ && !statusIsLink_) return;
  SetStatus(std::string(ProductWebsiteAddress), true);
}

void ScanGridPresenter::ScrollBarMoved(int value) {
  scrollValue_ = std::clamp(value, std::min(scrollMinimum_, scrollMaximum_), std::max(scrollMinimum_, scrollMaximum_));
  userScrolled_ = true;
  // While a scan runs, Refresh and RowsUpdated redraw, so a scroll only redraws once the scan has
  // finished.
  if (scanFinished_) RenderGrid();
}

void ScanGridPresenter::ClearGridRows() { view_.DrawGridRows(GridRows(static_cast<std::size_t>(visibleRows_))); }

const ScanTable& ScanGridPresenter::SourceTable() const {
  // Both Snapshot and FilteredRows read the snapshot; filterRows_ are indices into it.
  return source_ == Source::Live ? session_.Table() : session_.Snapshot();
}

int ScanGridPresenter::ShownRowsOfSource() const {
  switch (source_) {
    case Source::Live: return std::max(session_.Extent().Dispatched, 0);
    // The snapshot's last row is not shown, so a snapshot of one row shows nothing.
    case Source::Snapshot: return std::max(static_cast<int>(session_.Snapshot().size()) - 1, 0);
    case Source::FilteredRows: return static_cast<int>(filterRows_.size());
  }
  return 0;
}

int ScanGridPresenter::ShownCount() const { return Extent().Dispatched > 0 ? ShownRowsOfSource() : 0; }

const std::vector<std::int32_t>& ScanGridPresenter::SortedOrder() {
  const int count = ShownRowsOfSource();
  const std::int64_t now = nowMs_();
  // Fresh: not stale and of the current length. While running, a sort younger than kResortMs is
  // reused. For example, 40 rows sorted at 1000 ms and 55 rows at 1100 ms append indices 40 to 54
  // unsorted; at 1250 ms everything is sorted again.
  const bool fresh = !sortStale_ && static_cast<int>(sorted_.size()) == count;
  const bool soonAgain = running_ && !sorted_.empty() && now - sortedAtMs_ < kResortMs &&
                         static_cast<int>(sorted_.size()) <= count;
  if (fresh) return sorted_;
  if (soonAgain) {
    // Rows dispatched since the last sort wait at the end until the next one.
    for (int i = static_cast<int>(sorted_.size()); i < count; ++i) sorted_.push_back(i);
    return sorted_;
  }
  std::vector<std::int32_t> base;
  if (source_ == Source::FilteredRows) {
    base = filterRows_;
  } else {
    base.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) base[static_cast<std::size_t>(i)] = i;
  }
  sorted_ = SortRowIndices(SourceTable(), base, sort_);
  sortStale_ = false;
  sortedAtMs_ = now;
  return sorted_;
}

GridRow ScanGridPresenter::ShownRow(int position) const {
  // Maps a screen position to a table row through the last sorted order, through the filter list,
  // or directly. It never re-sorts, since it is const, so a position beyond sorted_ yields an
  // empty row.
  if (position < 0 || position >= ShownCount()) return {};
  std::int32_t row = position;
  if (sort_ != GridSort{}) {
    if (position >= static_cast<int>(sorted_.size())) return {};
    row = sorted_[static_cast<std::size_t>(position)];
  } else if (source_ == Source::FilteredRows) {
    row = filterRows_[static_cast<std::size_t>(position)];
  }
  const ScanTable& table = SourceTable();
  if (row < 0 || static_cast<std::size_t>(row) >= table.size()) return {};
  return RowView(position, table[static_cast<std::size_t>(row)]);
}

void ScanGridPresenter::RenderGrid() {
  const ScanExtent extent = Extent();
  if (extent.Dispatched <= 0) {
    ClearGridRows();
    return;
  }
  // Three ways to draw: in sorted order, through the filter indices into the snapshot, or straight
  // from the source table.
  const GridWindow window = ChooseGridWindow(scrollValue_, extent.Total, scrollMaximum_, visibleRows_);
  GridDrawing drawing;
  if (sort_ != GridSort{}) drawing = DrawGridWindow(SourceTable(), SortedOrder(), window, visibleRows_);
  else if (source_ == Source::FilteredRows) drawing = DrawGridWindow(session_.Snapshot(), filterRows_, window, visibleRows_);
  else drawing = DrawGridWindow(SourceTable(), window, visibleRows_);
  view_.DrawGridRows(drawing.Rows);
  if (!drawing.Complete) {
    // An incomplete drawing shows the warning and skips the counters and the completion mark.
    view_.ShowMessage(ScanMessageIcon::Warning, drawing.Complete.error() + " (11)");
    return;
  }
  // reportedAtFilter_ is the report count when the filter was applied, so only reports after that
  // count towards the completion mark.
  const ScanCounts counts = session_.Counts();
  view_.ShowCounters(std::to_string(counts.Alive), "/", std::to_string(counts.Dead));
  // The completion mark: every row the grid stands for has reported. Only while the scan
  // completes: once it is over, a redraw (a scroll, a late report) leaves the status as it is.
  if (running_ && session_.Extent().Reported - reportedAtFilter_ >= extent.Total && extent.Total > 0)
    SetStatus(std::string(CompletionMark));
}

void ScanGridPresenter::SortBy(GridColumn column) {
  // Clicking the sorted column again reverses it; any other column starts ascending.
  sort_ = GridSort{column, sort_.Column == column ? !sort_.Descending : false};
  sortStale_ = true;
  view_.ShowSort(sort_);
  if (Extent().Dispatched <= 0) return;
  // The new order is read from its start: the grid stops following the newest row.
  SetScroll(scrollMinimum_, scrollMaximum_, std::min(scrollMinimum_, scrollMaximum_));
  userScrolled_ = true;
  RenderGrid();
}

void ScanGridPresenter::SetVisibleRows(int rows) {
  // Never fewer than GridRowCount rows. Unless the user has scrolled, the bar moves to its new
  // maximum so the newest row stays in view.
  rows = std::max(rows, GridRowCount);
  if (rows == visibleRows_) return;
  visibleRows_ = rows;
  if (Extent().Dispatched <= 0) {
    ClearGridRows();
    return;
  }
  const ScrollBounds bounds = GridScrollBounds(scrollMaximum_ + 1, visibleRows_);
  SetScroll(bounds.Minimum, bounds.Maximum, userScrolled_ ? scrollValue_ : bounds.Maximum);
  RenderGrid();
}

void ScanGridPresenter::ScrollToShow(int position) {
  const int count = ShownCount();
  if (count <= 0) return;
  position = std::clamp(position, 0, count - 1);
  const GridWindow window = ChooseGridWindow(scrollValue_, Extent().Total, scrollMaximum_, visibleRows_);
  int value = scrollValue_;
  // Scrolls just enough to bring the row into view. With 20 visible rows and a window starting at
  // 100, position 90 sets the value to 109, and a position past the window sets it to that
  // position.
  if (position < window.First) value = position + visibleRows_ - 1;
  else if (position > window.Last) value = position;
  else return;
  SetScroll(scrollMinimum_, scrollMaximum_, value);
  userScrolled_ = true;
  RenderGrid();
}

void ScanGridPresenter::ApplyFilter(ScanFilter mode) {
  // Without a completed scan there is nothing to filter; the live table (perhaps of a
  // running scan) stays as it is.
  const ScanTable& snapshot = session_.Snapshot();
  if (snapshot.size() <= 1) return;
  scanFinished_ = false;
  std::int32_t kept = 0;
  std::vector<std::int32_t> rows;
  if (mode != ScanFilter::All) {
    // All keeps every snapshot row but the last; any other mode keeps the indices FilterRowIndices
    // returns.
    rows = FilterRowIndices(snapshot, mode);
    kept = static_cast<std::int32_t>(rows.size());
  } else {
    kept = static_cast<std::int32_t>(snapshot.size()) - 1;
  }
  // Nothing kept: the grid goes on showing what it showed, and scrolling does not redraw
  // it until the next filter or scan.
  if (kept == 0) return;
  // "All" puts the completed scan back: results that came after it are not shown.
  source_ = mode != ScanFilter::All ? Source::FilteredRows : Source::Snapshot;
  filterRows_ = std::move(rows);
  sortStale_ = true;
  // The filtered view stands for exactly kept rows, all dispatched and reported. The scroll bar
  // goes to its maximum.
  filterExtent_ = ScanExtent{kept, kept};
  reportedAtFilter_ = session_.Extent().Reported;
  const ScrollBounds bounds = GridScrollBounds(kept, visibleRows_);
  SetScroll(bounds.Minimum, bounds.Maximum, bounds.Maximum);
  RenderGrid();
  scanFinished_ = true;
}

}  // namespace korvane
