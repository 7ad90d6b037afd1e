#pragma once
// The scan controller: the engine behind the scanner window and korvane-cli scan. QtCore
// only; it never opens a window. It checks a range, prepares ScanTable, hands the
// addresses to workers, applies their reports, decides when the scan is over and keeps
// ScanSnapshot; it tells its view what to show through ScanView.
//
// What a window forwards to it:
//   Start button, Enter in TextIP2   StartScan(TextIP text, TextIP2 text)
//   Stop button                      StopScan()
//   VScroll1 moved by the user       ScrollBarMoved(value)   (not for SetScrollBar calls)
//   mouse over Text2                 SetStatusText(ProductWebsiteAddress)
//   Show Active / Inactive / All     ApplyFilter(ScanFilter::...)
//   a report on its report socket    ApplyWorkerReport(report)
//   its report handle, once hooked   SetReportHandle(handle)
//   closing while a scan dispatches  StopScan() (the dispatch loop then ends at once)
// Timer1 (500 ms) and Timer3 (5000 ms) belong to the controller.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "core/process_state.h"
#include "core/scan_rules.h"
#include "core/worker_report.h"
#include "scanner/worker_launcher.h"

namespace korvane {

enum class ScanMessageIcon { Error, Warning };

// What the scanner window shows. Every call says what to draw now; the controller keeps
// the state (ScanStatusText, the scroll bar, the rows) and the view only paints it.
class ScanView {
 public:
  virtual ~ScanView() = default;
  // Text2: "Scanning ...", the count-down, "OK", the website address, ...
  virtual void ShowStatusText(const std::string& text) = 0;
  // CommandPing (Start) and Command7 (Filter), both at once.
  virtual void SetStartAndFilterEnabled(bool enabled) = 0;
  // VScroll1's bounds and value (value within them). A change made this way must not
  // reach ScrollBarMoved: it is not the user scrolling.
  virtual void SetScrollBar(int minimum, int maximum, int value) = 0;
  // The 26 grid rows with their six texts and colour; all cleared for ClearGridRows.
  virtual void DrawGridRows(const GridRows& rows) = 0;
  // LabelOK, Label9 and LabelDead.
  virtual void ShowCounters(const std::string& alive, const std::string& separator,
                            const std::string& dead) = 0;
  // A message box with an OK button.
  virtual void ShowMessage(ScanMessageIcon icon, const std::string& text) = 0;
  // The scan has completed and ScanSnapshot holds its result.
  virtual void ScanCompleted() {}
};

// How StartScan ended.
enum class StartOutcome {
  Rejected,    // a range end is no address, or the range is too large: message shown, nothing changed
  Busy,        // a start while the dispatch loop of a scan runs: ignored
  NoAddress,   // the range holds no address: the scan ended at once (NoAddressStatus)
  Dispatched,  // every address was handed out; reports complete the scan
  Stopped,     // StopScan ended the dispatch; the grace period completes the scan
  Failed,      // a launch failed (message " ()"); the scan runs until StopScan
  Abandoned,   // the controller was destroyed during the dispatch
};

struct ScanControllerConfig {
  // Folder the worker file is started from (the data folder).
  std::string DataFolder;
  // Records a scanned range ("first" + 40 spaces + "last") in the group list; none: not recorded.
  std::function<void(const std::string& newListEntry)> SaveNewGroup;
  // The MAC lookups at completion; ScanSnapshot is taken when it returns. May yield.
  std::function<void()> RunCompletionLookups;
  // The pause after every address (ms, already bounded to 0..100). Default: sleeps the thread.
  std::function<void(int ms)> Sleep;
  // Time of day in seconds (hour * 3600 + minute * 60 + second). Default: local time.
  std::function<std::int32_t()> SecondOfDay;
  // False: Timer1 and Timer3 are never started, only switched on and off as flags, and a
  // test calls ScanRefreshTick and StopGraceTick itself.
  bool DriveTimers = true;
};

class ScanController : public QObject {
  Q_OBJECT
 public:
  // `process`, `progress` and `options` are the program's shared state: the other
  // window's report hook applies reports to the same ProcessState and ScanProgress.
  ScanController(WorkerLauncher& launcher, ScanView& view, ProcessState& process,
                 ScanProgress& progress, ScanOptions& options, ScanControllerConfig config = {},
                 QObject* parent = nullptr);
  ~ScanController() override;

  // The handle workers send their reports to (field 0 of their command line); 0 until
  // the window has hooked its report socket.
  void SetReportHandle(std::uint32_t handle) { handle_ = handle; }
  std::uint32_t ReportHandle() const { return handle_; }

  // Operations.
  StartOutcome StartScan(const std::string& textIP, const std::string& textIP2);
  void ScanRefreshTick();  // Timer1
  void StopScan();
  void StopGraceTick();    // Timer3
  // Applies a worker report as the window's report hook does; Text2 shows the count-down.
  ReportEffect ApplyWorkerReport(const WorkerReport& report);
  void ScrollBarMoved(int value);
  void SetStatusText(const std::string& text);
  void ApplyFilter(ScanFilter mode);
  void RenderGrid();
  void ClearGridRows();

  // State, for views and tests.
  const std::string& StatusText() const { return status_; }  // Text2
  const ScanTable& Snapshot() const { return snapshot_; }    // ScanSnapshot
  const ScanProgress& Progress() const { return progress_; }
  bool ScanRunning() const { return running_; }       // from StartScan to completion
  bool Dispatching() const { return inStart_; }       // StartScan is on the stack
  bool ScanFinished() const { return scanFinished_; }
  bool UserScrolled() const { return userScrolled_; }
  bool StopRequested() const { return stopRequested_; }
  bool FilterInForce() const { return filterInForce_; }  // Active or Inactive rows are shown
  std::int32_t DispatchedCount() const { return dispatchedCount_; }
  std::int32_t DispatchTotal() const { return dispatchTotal_; }
  std::int32_t CompletionTicks() const { return completionTicks_; }
  std::int32_t StopGraceTicks() const { return stopGraceTicks_; }
  std::int32_t ScanStartSecond() const { return scanStartSecond_; }
  std::int32_t FirstVisibleRow() const { return firstVisibleRow_; }
  std::int32_t LastVisibleRow() const { return lastVisibleRow_; }
  int ScrollMinimum() const { return scrollMinimum_; }
  int ScrollMaximum() const { return scrollMaximum_; }
  int ScrollValue() const { return scrollValue_; }
  bool RefreshTimerOn() const { return timer1On_; }  // Timer1
  bool GraceTimerOn() const { return timer3On_; }    // Timer3
  std::string WorkerPath() const;

 private:
  StartOutcome Dispatch(int count);
  bool Launch(const WorkerLaunch& launch, std::string* error);
  void Complete();
  void SetScroll(int minimum, int maximum, int value);
  void SetTimer1(bool on);
  void SetTimer3(bool on);

  WorkerLauncher& launcher_;
  ScanView& view_;
  ProcessState& process_;
  ScanProgress& progress_;
  ScanOptions& options_;
  ScanControllerConfig config_;
  QTimer timer1_, timer3_;
  bool timer1On_ = false, timer3On_ = false;

  std::uint32_t handle_ = 0;
  std::string status_;
  ScanTable snapshot_{1};
  bool running_ = false;
  bool inStart_ = false;  // a start never begins inside a start's dispatch
  bool inTick_ = false;   // nor a tick inside a tick
  bool scanFinished_ = false;
  bool userScrolled_ = false;
  bool stopRequested_ = false;
  bool filterInForce_ = false;
  std::uint64_t generation_ = 0;  // counts starts, so a completion knows its scan is still current
  std::int32_t dispatchedCount_ = 0;
  std::int32_t dispatchTotal_ = 0;
  std::int32_t handedOut_ = 0;  // rows given to workers so far
  std::int32_t completionTicks_ = 0;
  std::int32_t stopGraceTicks_ = 0;
  std::int32_t scanStartSecond_ = 0;
  std::int32_t firstVisibleRow_ = 0;
  std::int32_t lastVisibleRow_ = 0;
  int scrollMinimum_ = 0, scrollMaximum_ = 0, scrollValue_ = 0;
};

}  // namespace korvane
