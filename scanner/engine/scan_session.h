#pragma once
// The scan engine that a front end builds: the scanner window (through its presenter)
// and korvane-cli scan each construct one ScanSession. It owns the report socket that
// workers send to and the worker file's install, checks what a start asks for, and
// makes a ScanRun for each scan; the current run's events come out of the session's own
// signals, so a listener connects once. QtCore only; it never opens a window.
//
// What a front end forwards to it:
//   start-up                          InstallWorker(), HookReports()
//   Start button, Enter in TextIP2    StartScan(TextIP text, TextIP2 text)
//   a list of addresses (korvane-cli) StartScanAddresses(addresses)
//   Stop button                       StopScan()
//   closing                           Close()
// Exports read Snapshot(), the completed scan.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/process_state.h"
#include "core/result.h"
#include "core/scan_result.h"
#include "core/scan_rules.h"
#include "core/scan_table.h"
#include "platform/files/data_folder.h"
#include "scanner/engine/report_receiver.h"
#include "scanner/engine/scan_events.h"
#include "scanner/engine/scan_lookups.h"
#include "scanner/engine/scan_run.h"
#include "scanner/engine/worker_launcher.h"

namespace korvane {

struct ScanSessionConfig {
  // The worker's folder, the group saver, the pause between addresses, the clock and the
  // timers.
  ScanRunConfig Scan;
  // The MAC lookups' sources. Without a clock of its own the lookups read
  // Scan.SecondOfDay, so one clock times the whole scan.
  ScanLookupConfig Lookups;
  // Where the worker is chosen to go. Empty: CurrentWorkerFolderSources().
  std::optional<WorkerFolderSources> WorkerFolders;
};

class ScanSession : public QObject {
  Q_OBJECT
 public:
  // `process` is shared with the main window; `options` are the program's scan options.
  ScanSession(WorkerLauncher& launcher, ProcessState& process, ScanOptions& options, ScanSessionConfig config = {},
              QObject* parent = nullptr);
  ~ScanSession() override;

  // Puts the scan worker into the data folder, where scans start it from.
  Status InstallWorker();
  // Opens the report socket; without it no worker can be started.
  Status HookReports();
  // Stops a running scan (its dispatch ends at once) and closes the report socket.
  void Close();

  // A scan of the range between the two texts (the address fields' rules); the range is
  // recorded in the group list. Refused (Problem Refused) when an end is no address or
  // the range is larger than the grid can address.
  StartOutcome StartScan(const std::string& textIP, const std::string& textIP2);
  // A scan of these addresses (dotted, valid), in this order: a row each. The range is
  // not recorded in the group list. Refused above MaxScanAddresses.
  StartOutcome StartScanAddresses(std::vector<std::string> addresses);
  void StopScan();
  // Timer1 and Timer3 of the current run, for a caller that switches the timers itself.
  void ScanRefreshTick();
  void StopGraceTick();
  void SweepTick();

  // The handle workers send their reports to; 0 while the report socket is closed.
  std::uint32_t ReportHandle() const { return reports_.Handle(); }

  // The live ScanTable, and ScanSnapshot: the completed scan (one empty row before the
  // first completion and from every start on).
  const ScanTable& Table() const { return run_ ? run_->Table() : none_; }
  const ScanTable& Snapshot() const { return run_ ? run_->Snapshot() : none_; }
  ScanCounts Counts() const { return run_ ? run_->Counts() : ScanCounts{}; }
  ScanExtent Extent() const { return run_ ? run_->Extent() : ScanExtent{}; }
  std::string SweepNotice() const { return run_ ? run_->SweepNotice() : std::string(); }

 signals:
  // The current run's events (ScanRun), and Problem Refused for a start refused here.
  void Preparing();
  void PhaseChanged(korvane::ScanPhase phase);
  void TableReady(int rows);
  void RowReported(const korvane::ScanResult& result);
  void ProgressChanged(const korvane::ScanCounts& counts);
  void Refresh(const korvane::ScanExtent& extent);
  void Problem(korvane::ScanProblem problem, const std::string& text);
  void Finished(korvane::ScanEnd end);
  void RowsUpdated();
  void LookupsDone(std::int32_t elapsedSeconds);

 private:
  StartOutcome StartPlan(ScanPlan plan);

  WorkerLauncher& launcher_;
  ProcessState& process_;
  ScanOptions& options_;
  ScanSessionConfig config_;
  ReportReceiver reports_;
  // The current run; earlier ones are retired and deleted later (one may still be on
  // the stack, in its lookups). All are children of the session.
  QPointer<ScanRun> run_;
  const ScanTable none_{1};
};

}  // namespace korvane
