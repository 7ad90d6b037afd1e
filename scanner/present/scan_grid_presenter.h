#pragma once
// The scanner window's presenter: it listens to a ScanSession's events and turns them
// into what the window shows (the status line's texts, the grid rows, the counters, the
// scroll bar, the progress, the message boxes), and it keeps what only the window needs:
// the scroll position, the filter and the sort order in force, whether scrolling redraws.
// QtCore only; the window implements ScanView and forwards its controls here or to the
// session.
//
// What the window forwards to it:
//   Stop button                       StopScan()
//   VScroll1 moved by the user        ScrollBarMoved(value)   (not for SetScrollBar calls)
//   mouse over Text2                  PointAtStatus()
//   Show Active / Inactive / All      ApplyFilter(ScanFilter::...)
//   a header clicked                  SortBy(column)
//   the grid's height changed         SetVisibleRows(rows that fit)
//   the keyboard moved to a row       ScrollToShow(position)
//
// The grid shows a window of the shown rows: the scan's rows (or those a filter kept) in
// the order the sort says. The first column numbers the shown order, as after a filter,
// so a sorted grid reads 1., 2., 3. down the page.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/scan_rules.h"
#include "scanner/engine/scan_events.h"
#include "scanner/engine/scan_session.h"
#include "scanner/present/scan_view.h"

namespace korvane {

class ScanGridPresenter : public QObject {
  Q_OBJECT
 public:
  // `nowMs`: a steady clock for the time-left estimate (the monotonic clock when empty).
  ScanGridPresenter(ScanSession& session, ScanView& view, std::function<std::int64_t()> nowMs = {},
                    QObject* parent = nullptr);

  void StopScan();
  void ScrollBarMoved(int value);
  void PointAtStatus();
  void ApplyFilter(ScanFilter mode);
  void ClearGridRows();
  // Draws the visible window of rows, the counters and (while the scan completes) the
  // completion mark.
  void RenderGrid();

  // A header click: by that column ascending, or the other way round when it is the
  // column sorted by already. The grid then shows the first rows of the new order.
  void SortBy(GridColumn column);
  GridSort Sort() const { return sort_; }
  // The grid shows `rows` rows (never fewer than GridRowCount); the scroll bar's large
  // change follows.
  void SetVisibleRows(int rows);
  int VisibleRows() const { return visibleRows_; }
  // Rows the grid can be scrolled through, and shown row `position` as the grid draws it
  // (a cleared row outside them): for selections and copies beyond the visible page.
  int ShownCount() const;
  GridRow ShownRow(int position) const;
  // Scrolls so that shown row `position` is visible (as the user scrolling would).
  void ScrollToShow(int position);
  // Whether the status line acts on a click (it shows the website address).
  bool StatusIsLink() const { return statusIsLink_; }

 private:
  // Which table the grid draws: the live one, the completed scan after Show All, or
  // the completed scan's rows a filter kept.
  enum class Source { Live, Snapshot, FilteredRows };

  void Prepare();
  void Refresh(const ScanExtent& extent);
  void Finish(ScanEnd end);
  void Tell(ScanProblem problem, const std::string& text);
  void SetStatus(const std::string& text, bool link = false);
  void SetScroll(int minimum, int maximum, int value);
  void TellProgress();
  ScanExtent Extent() const { return filterExtent_ ? *filterExtent_ : session_.Extent(); }
  const ScanTable& SourceTable() const;
  // The sorted order of the rows shown now (recomputed when it may be stale).
  const std::vector<std::int32_t>& SortedOrder();
  int ShownRowsOfSource() const;

  ScanSession& session_;
  ScanView& view_;
  std::function<std::int64_t()> nowMs_;
  std::string status_;
  bool statusIsLink_ = false;
  int scrollMinimum_ = 0, scrollMaximum_ = 0, scrollValue_ = 0;
  int visibleRows_ = GridRowCount;
  bool userScrolled_ = false;
  bool scanFinished_ = false;  // set at completion and by a filter: scrolling redraws
  bool running_ = false;       // from the start until the scan is over
  bool stopped_ = false;       // Stop ended the scan
  bool stopRequested_ = false; // Stop was pressed: the progress is over
  Source source_ = Source::Live;
  std::vector<std::int32_t> filterRows_;
  // After a filter, the rows it shows stand for the scan's, and the reports counted from
  // then on are counted against them.
  std::optional<ScanExtent> filterExtent_;
  std::int32_t reportedAtFilter_ = 0;

  GridSort sort_;
  std::vector<std::int32_t> sorted_;  // shown position -> table row, while sorted
  bool sortStale_ = true;
  std::int64_t sortedAtMs_ = 0;

  std::int64_t startMs_ = 0;
  std::int64_t total_ = 0;  // addresses of the running scan
  ScanProgressView progress_;
};

}  // namespace korvane
