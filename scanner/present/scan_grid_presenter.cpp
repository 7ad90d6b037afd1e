#include "scanner/present/scan_grid_presenter.h"

#include <QPointer>
#include <algorithm>

#include "core/mac_lookup.h"
#include "platform/process/event_yield.h"

namespace korvane {

ScanGridPresenter::ScanGridPresenter(ScanSession& session, ScanView& view, QObject* parent)
    : QObject(parent), session_(session), view_(view) {
  connect(&session_, &ScanSession::Preparing, this, &ScanGridPresenter::Prepare);
  connect(&session_, &ScanSession::PhaseChanged, this, [this](ScanPhase phase) {
    if (phase == ScanPhase::Dispatching) view_.ShowCounters("", "", "");
  });
  connect(&session_, &ScanSession::TableReady, this, [this] { SetStatus(std::string(ScanningStatus)); });
  // The status line counts down the rows still to come.
  connect(&session_, &ScanSession::RowReported, this,
          [this] { SetStatus(std::to_string(session_.Counts().Remaining)); });
  connect(&session_, &ScanSession::Refresh, this, &ScanGridPresenter::Refresh);
  connect(&session_, &ScanSession::Problem, this, &ScanGridPresenter::Tell);
  connect(&session_, &ScanSession::Finished, this, &ScanGridPresenter::Finish);
  connect(&session_, &ScanSession::RowsUpdated, this, &ScanGridPresenter::RenderGrid);
  connect(&session_, &ScanSession::LookupsDone, this,
          [this](std::int32_t seconds) { SetStatus(ScanFinishedCaption(seconds)); });
}

void ScanGridPresenter::SetStatus(const std::string& text) {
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

void ScanGridPresenter::Prepare() {
  view_.SetStartAndFilterEnabled(false);
  ClearGridRows();
  scanFinished_ = false;
  source_ = Source::Live;
  filterRows_.clear();
  filterExtent_.reset();
  reportedAtFilter_ = 0;
  SetScroll(0, 0, 0);
  userScrolled_ = false;
}

void ScanGridPresenter::Refresh(const ScanExtent& extent) {
  QPointer<ScanGridPresenter> self(this);
  const ScrollBounds bounds = GridScrollBounds(extent.Dispatched);
  SetScroll(bounds.Minimum, bounds.Maximum, scrollValue_);  // not the user's scrolling
  if (!userScrolled_) {
    SetScroll(scrollMinimum_, scrollMaximum_, scrollMaximum_);  // follow the newest row
    YieldEvents(1);
    if (!self) return;
    userScrolled_ = false;
  }
  RenderGrid();
}

void ScanGridPresenter::Finish(ScanEnd end) {
  SetStatus(std::string(end == ScanEnd::NoAddress ? NoAddressStatus : ProductWebsiteAddress));
  view_.SetStartAndFilterEnabled(true);
  scanFinished_ = true;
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
  SetStatus(std::string(ProductWebsiteAddress));
}

void ScanGridPresenter::PointAtStatus() { SetStatus(std::string(ProductWebsiteAddress)); }

void ScanGridPresenter::ScrollBarMoved(int value) {
  scrollValue_ = std::clamp(value, std::min(scrollMinimum_, scrollMaximum_), std::max(scrollMinimum_, scrollMaximum_));
  userScrolled_ = true;
  if (scanFinished_) RenderGrid();
}

void ScanGridPresenter::ClearGridRows() { view_.DrawGridRows(GridRows{}); }

void ScanGridPresenter::RenderGrid() {
  const ScanExtent extent = Extent();
  if (extent.Dispatched <= 0) {
    ClearGridRows();
    return;
  }
  const GridWindow window = ChooseGridWindow(scrollValue_, extent.Total, scrollMaximum_);
  const GridDrawing drawing = source_ == Source::FilteredRows ? DrawGridWindow(session_.Snapshot(), filterRows_, window)
                              : source_ == Source::Snapshot   ? DrawGridWindow(session_.Snapshot(), window)
                                                              : DrawGridWindow(session_.Table(), window);
  view_.DrawGridRows(drawing.Rows);
  if (!drawing.Complete) {
    view_.ShowMessage(ScanMessageIcon::Warning, drawing.Complete.error() + " (11)");
    return;
  }
  const ScanCounts counts = session_.Counts();
  view_.ShowCounters(std::to_string(counts.Alive), "/", std::to_string(counts.Dead));
  // The completion mark: every row the grid stands for has reported.
  if (session_.Extent().Reported - reportedAtFilter_ >= extent.Total && extent.Total > 0)
    SetStatus(std::string(CompletionMark));
}

void ScanGridPresenter::ApplyFilter(ScanFilter mode) {
  // Without a completed scan there is nothing to filter; the live table (perhaps of a
  // running scan) stays as it is.
  const ScanTable& snapshot = session_.Snapshot();
  if (snapshot.size() <= 1) return;
  scanFinished_ = false;
  std::int32_t kept = 0;
  if (mode != ScanFilter::All) {
    source_ = Source::FilteredRows;
    filterRows_ = FilterRowIndices(snapshot, mode);
    kept = static_cast<std::int32_t>(filterRows_.size());
  } else {
    // "All" puts the completed scan back: results that came after it are not shown.
    source_ = Source::Snapshot;
    filterRows_.clear();
    kept = static_cast<std::int32_t>(snapshot.size()) - 1;
  }
  // Nothing kept: the grid goes on showing what it showed.
  if (kept == 0) return;
  filterExtent_ = ScanExtent{kept, kept};
  reportedAtFilter_ = session_.Extent().Reported;
  const ScrollBounds bounds = GridScrollBounds(kept);
  SetScroll(bounds.Minimum, bounds.Maximum, bounds.Maximum);
  RenderGrid();
  scanFinished_ = true;
}

}  // namespace korvane
