#pragma once
// What the scanner window shows of a scan: what ScanGridPresenter tells the window. Every
// call says what to show now; the presenter keeps the state and the window only draws it.
#include <cstdint>
#include <string>

#include "core/scan_rules.h"

namespace korvane {

enum class ScanMessageIcon { Error, Warning };

// The progress of a running scan: addresses in of the range's, and the time left.
struct ScanProgressView {
  bool Visible = false;          // only while a scan runs
  std::int64_t Done = 0;
  std::int64_t Total = 0;
  std::int64_t SecondsLeft = -1;  // -1: no estimate yet
  bool operator==(const ScanProgressView&) const = default;
};

class ScanView {
 public:
  virtual ~ScanView() = default;
  // Text2: "Scanning ...", the count-down, "OK", the website address, the finished caption.
  virtual void ShowStatusText(const std::string& text) = 0;
  // Whether Text2 acts on a click now (it shows the website address): only then is it
  // drawn as a link.
  virtual void SetStatusIsLink(bool link) = 0;
  // The progress bar; hidden while no scan runs.
  virtual void ShowProgress(const ScanProgressView& progress) = 0;
  // The order the grid is sorted by, for the header's indicator.
  virtual void ShowSort(GridSort sort) = 0;
  // CommandPing (Start) and Command7 (Filter), both at once.
  virtual void SetStartAndFilterEnabled(bool enabled) = 0;
  // VScroll1's bounds and value (value within them). A change made this way must not
  // come back as ScrollBarMoved: it is not the user scrolling.
  virtual void SetScrollBar(int minimum, int maximum, int value) = 0;
  // The grid rows (26 at the design size, as many as VisibleRows) with their six texts and
  // colour; all cleared for ClearGridRows.
  virtual void DrawGridRows(const GridRows& rows) = 0;
  // LabelOK, Label9 and LabelDead: empty while a scan is prepared, then at every redraw.
  virtual void ShowCounters(const std::string& alive, const std::string& separator,
                            const std::string& dead) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(ScanMessageIcon icon, const std::string& text) = 0;
  // A failure the user started (a worker that could not start), described in one
  // sentence without decoration; the window shows it as its failure boxes do.
  virtual void ShowFailure(const std::string& description) = 0;
};

}  // namespace korvane
