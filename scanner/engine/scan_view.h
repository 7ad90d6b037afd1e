#pragma once
// What a scan shows: the one interface between the scan engine (ScanSession) and a front
// end, the scanner window or the terminal of korvane-cli scan. Every call says what to
// show now; the engine keeps the state and the view only draws it.
#include <cstdint>
#include <string>

#include "core/scan_rules.h"

namespace korvane {

enum class ScanMessageIcon { Error, Warning };

// Where a scan is. Decisions read this, never the status line's text.
enum class ScanPhase {
  Idle,         // no scan has started
  Dispatching,  // StartScan hands the addresses to workers
  Collecting,   // the dispatch has ended (or was stopped, or a launch failed): reports come in
  Completing,   // the scan is over; the MAC lookups run (Start and Filter work again)
  Completed,    // the snapshot holds the result: exports and filters read it
};

// The scan's counters: addresses still to report, reports with a reply, reports without
// one, reports that were ignored (for no scanned row, or for a row answered already), and
// rows closed as "Lost" because their worker ended, or its time ran out, without a report.
struct ScanCounts {
  std::int32_t Remaining = 0;
  std::int32_t Alive = 0;
  std::int32_t Dead = 0;
  std::int32_t Ignored = 0;
  std::int32_t Lost = 0;
  bool operator==(const ScanCounts&) const = default;
};

class ScanView {
 public:
  virtual ~ScanView() = default;
  // Text2: "Scanning ...", the count-down, "OK", the website address, the finished caption.
  virtual void ShowStatusText(const std::string& text) = 0;
  // CommandPing (Start) and Command7 (Filter), both at once.
  virtual void SetStartAndFilterEnabled(bool enabled) = 0;
  // VScroll1's bounds and value (value within them). A change made this way must not
  // come back as ScrollBarMoved: it is not the user scrolling.
  virtual void SetScrollBar(int minimum, int maximum, int value) = 0;
  // The 26 grid rows with their six texts and colour; all cleared for ClearGridRows.
  virtual void DrawGridRows(const GridRows& rows) = 0;
  // LabelOK, Label9 and LabelDead: empty while a scan is prepared, then at every redraw.
  virtual void ShowCounters(const std::string& alive, const std::string& separator,
                            const std::string& dead) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(ScanMessageIcon icon, const std::string& text) = 0;
  // A failure the user started (a worker that could not start), described in one
  // sentence without decoration; the window shows it as its failure boxes do.
  virtual void ShowFailure(const std::string& description) = 0;
  // The counters changed (a scan started, a report came in, a stop left rows unasked);
  // for a progress line. The window shows its counters at redraws, through ShowCounters.
  virtual void ShowProgress(const ScanCounts&) {}
  // The scan moved on to `phase`.
  virtual void ScanPhaseChanged(ScanPhase) {}
};

}  // namespace korvane
