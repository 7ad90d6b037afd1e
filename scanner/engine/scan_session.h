#pragma once
// The scan engine that a front end builds: the scanner window and korvane-cli scan each
// construct one ScanSession with their view and the services they pass in. It owns the
// report socket that workers send to, the scan controller, the MAC lookups that end a
// scan and the worker file's install. QtCore only; it never opens a window.
//
// What a front end forwards to it:
//   start-up                         InstallWorker(), HookReports()
//   Start button, Enter in TextIP2   StartScan(TextIP text, TextIP2 text)
//   a list of addresses (korvane-cli) StartScanAddresses(addresses)
//   Stop button                      StopScan()
//   VScroll1 moved by the user       ScrollBarMoved(value)   (not for SetScrollBar calls)
//   mouse over Text2                 PointAtStatus()
//   Show Active / Inactive / All     ApplyFilter(ScanFilter::...)
//   closing                          Close()
// Exports read Snapshot(), the completed scan.
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "core/process_state.h"
#include "core/result.h"
#include "core/scan_rules.h"
#include "core/scan_table.h"
#include "core/worker_report.h"
#include "scanner/engine/scan_lookups.h"
#include "scanner/engine/report_receiver.h"
#include "scanner/engine/scan_controller.h"
#include "scanner/engine/scan_view.h"
#include "scanner/engine/worker_launcher.h"

namespace korvane {

struct ScanSessionConfig {
  // The data folder (the worker is installed and started there), the group saver, the
  // pause between addresses, the clock and the timers.
  ScanControllerConfig Scan;
  // The MAC lookups' runner, the local address and its MAC. Without a clock of its own
  // the lookups read Scan.SecondOfDay, so one clock times the whole scan.
  ScanLookupConfig Lookups;
  // Where the worker goes when the data folder cannot take it. Empty: this program's folder.
  std::string ProgramFolder;
};

class ScanSession : public QObject {
  Q_OBJECT
 public:
  // `process` is shared with the main window; `options` are the program's scan options.
  ScanSession(WorkerLauncher& launcher, ScanView& view, ProcessState& process, ScanOptions& options,
              ScanSessionConfig config = {}, QObject* parent = nullptr);
  ~ScanSession() override;

  // Puts the scan worker into the data folder, where scans start it from.
  Status InstallWorker();
  // Opens the report socket; without it no worker can be started.
  Status HookReports();
  // Stops a running scan (its dispatch ends at once) and closes the report socket.
  void Close();

  StartOutcome StartScan(const std::string& textIP, const std::string& textIP2) {
    return controller_.StartScan(textIP, textIP2);
  }
  StartOutcome StartScanAddresses(std::vector<std::string> addresses) {
    return controller_.StartScanAddresses(std::move(addresses));
  }
  void StopScan() { controller_.StopScan(); }
  void ScrollBarMoved(int value) { controller_.ScrollBarMoved(value); }
  void PointAtStatus() { controller_.PointAtStatus(); }
  void ApplyFilter(ScanFilter mode) { controller_.ApplyFilter(mode); }
  void ClearGridRows() { controller_.ClearGridRows(); }
  // Timer1 and Timer3, for a caller that switches the timers itself (ScanControllerConfig).
  void ScanRefreshTick() { controller_.ScanRefreshTick(); }
  void StopGraceTick() { controller_.StopGraceTick(); }
  void SweepTick() { controller_.SweepTick(); }

  // The handle workers send their reports to; 0 while the report socket is closed.
  std::uint32_t ReportHandle() const { return reports_.Handle(); }

  // ScanSnapshot: the completed scan (one empty row before the first completion).
  const ScanTable& Snapshot() const { return controller_.Snapshot(); }

 private:
  static ScanLookupConfig LookupConfig(ScanLookupConfig lookups, const ScanControllerConfig& scan);

  std::string dataFolder_;
  std::string programFolder_;
  ScanProgress progress_;
  ReportReceiver reports_;
  ScanLookups lookups_;
  ScanController controller_;
};

}  // namespace korvane
