#pragma once
// The scanner window's presenter: it listens to a ScanSession's events and turns them
// into what the window shows (the status line's texts, the 26 grid rows, the counters,
// the scroll bar, the message boxes), and it keeps what only the window needs: the
// scroll position, the filter in force, whether scrolling redraws. QtCore only; the
// window implements ScanView and forwards its controls here or to the session.
//
// What the window forwards to it:
//   Stop button                       StopScan()
//   VScroll1 moved by the user        ScrollBarMoved(value)   (not for SetScrollBar calls)
//   mouse over Text2                  PointAtStatus()
//   Show Active / Inactive / All      ApplyFilter(ScanFilter::...)
#include <QObject>
#include <cstdint>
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
  ScanGridPresenter(ScanSession& session, ScanView& view, QObject* parent = nullptr);

  void StopScan();
  void ScrollBarMoved(int value);
  void PointAtStatus();
  void ApplyFilter(ScanFilter mode);
  void ClearGridRows();
  // Draws the visible window of rows, the counters and the completion mark.
  void RenderGrid();

 private:
  // Which table the grid draws: the live one, the completed scan after Show All, or
  // the completed scan's rows a filter kept.
  enum class Source { Live, Snapshot, FilteredRows };

  void Prepare();
  void Refresh(const ScanExtent& extent);
  void Finish(ScanEnd end);
  void Tell(ScanProblem problem, const std::string& text);
  void SetStatus(const std::string& text);
  void SetScroll(int minimum, int maximum, int value);
  ScanExtent Extent() const { return filterExtent_ ? *filterExtent_ : session_.Extent(); }

  ScanSession& session_;
  ScanView& view_;
  std::string status_;
  int scrollMinimum_ = 0, scrollMaximum_ = 0, scrollValue_ = 0;
  bool userScrolled_ = false;
  bool scanFinished_ = false;  // set at completion and by a filter: scrolling redraws
  Source source_ = Source::Live;
  std::vector<std::int32_t> filterRows_;
  // After a filter, the rows it shows stand for the scan's, and the reports counted from
  // then on are counted against them.
  std::optional<ScanExtent> filterExtent_;
  std::int32_t reportedAtFilter_ = 0;
};

}  // namespace korvane
