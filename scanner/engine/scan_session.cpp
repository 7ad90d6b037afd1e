/*
 * Checks what a start asks for, turns it into a ScanPlan and hands it to a new ScanRun, whose
 * signals are relayed through the session's own. The session owns the report receiver and the
 * launcher's ended handler, and passes each report, worker end, stop and tick only to the run that
 * run_ points at. A start retires the previous run before making the next, and the destructor
 * retires every child run so that none emits while Qt deletes them.
 */
#include "scanner/engine/scan_session.h"

#include <QCoreApplication>

#include "core/address_rules.h"
#include "core/list_file.h"
#include "platform/files/data_folder.h"
#include "scanner/engine/worker_install.h"

namespace korvane {
namespace {

// The range of the two fields, or the message that refuses it.
Result<ScanPlan> CheckRange(const std::string& textIP, const std::string& textIP2) {
  // An empty result or InvalidAddressMarker both refuse the field, with the message built from
  // that field's own text.
  const std::string first = ValidateTarget(textIP);
  if (first.empty() || first == InvalidAddressMarker) return Fail(InvalidAddressMessage(textIP));
  const std::string last = ValidateTarget(textIP2);
  if (last.empty() || last == InvalidAddressMarker) return Fail(InvalidAddressMessage(textIP2));
  const AddressParts firstParts = *SplitAddressParts(first);
  const AddressParts lastParts = *SplitAddressParts(last);
  // The count is taken before any address list is built, so a huge range is refused without
  // allocating its rows.
  const std::int64_t count = RangeAddressCount(firstParts, lastParts);
  // Refused before anything changes: the grid's scroll bar cannot address more rows.
  if (count > MaxScanAddresses) return Fail(RangeTooLargeMessage(first, last, count));
  return ScanPlan{RangeAddresses(firstParts, lastParts), GroupEntryText(first, last)};
}

// A lookup clock the caller set is kept; otherwise the lookups read the scan's clock, so
// LookupsDone's elapsed seconds use the same time base as the scan start.
ScanSessionConfig WithOneClock(ScanSessionConfig config) {
  if (!config.Lookups.SecondOfDay) config.Lookups.SecondOfDay = config.Scan.SecondOfDay;
  return config;
}

}  // namespace

ScanSession::ScanSession(WorkerLauncher& launcher, ProcessState& process, ScanOptions& options,
                         ScanSessionConfig config, QObject* parent)
    : QObject(parent), launcher_(launcher), process_(process), options_(options), config_(WithOneClock(std::move(config))) {
  // Reports come in whether or not a run exists; with no run, or once the QPointer has gone null,
  // they are dropped.
  connect(&reports_, &ReportReceiver::ReportReceived, this, [this](const WorkerReport& report) {
    if (run_) run_->ApplyWorkerReport(report);
  });
  launcher_.SetEndedHandler([this](LaunchId launch, bool clean) {
    if (run_) run_->WorkerEnded(launch, clean);
  });
}

ScanSession::~ScanSession() {
  // The launcher keeps one handler, which captures this session; clearing it stops worker ends
  // from reaching a destroyed session.
  launcher_.SetEndedHandler({});
  // The runs go with the session (its children); none may tell anything on the way.
  for (ScanRun* run : findChildren<ScanRun*>(Qt::FindDirectChildrenOnly)) run->Retire();
}

Status ScanSession::InstallWorker() {
  const Result<std::string> folder =
      GetWorkerFolder(config_.WorkerFolders ? *config_.WorkerFolders : CurrentWorkerFolderSources());
  if (!folder) return Fail(folder.error());
  const Result<std::string> installed = InstallWorkerFile(*folder);
  if (!installed) return Fail(installed.error());
  // Runs started from now on start this one.
  config_.Scan.WorkerFolder = *folder;
  return Ok();
}

Status ScanSession::HookReports() { return reports_.HookReportWindow(); }

void ScanSession::Close() {
  StopScan();
  reports_.UnhookReportWindow();
}

StartOutcome ScanSession::StartScan(const std::string& textIP, const std::string& textIP2) {
  // Enter in TextIP2 still works while the Start button is disabled; a second dispatch
  // inside the first would hand out the old range's rows.
  if (run_ && run_->Dispatching()) return StartOutcome::Busy;
  Result<ScanPlan> plan = CheckRange(textIP, textIP2);
  if (!plan) {
    emit Problem(ScanProblem::Refused, plan.error());
    return StartOutcome::Rejected;
  }
  return StartPlan(std::move(*plan));
}

StartOutcome ScanSession::StartScanAddresses(std::vector<std::string> addresses) {
  if (run_ && run_->Dispatching()) return StartOutcome::Busy;
  // Only the count is checked here; the addresses are taken as given.
  if (static_cast<std::int64_t>(addresses.size()) > MaxScanAddresses) {
    emit Problem(ScanProblem::Refused, std::to_string(addresses.size()) + " addresses given; a scan can take at most " +
                                           std::to_string(MaxScanAddresses) + ".");
    return StartOutcome::Rejected;
  }
  return StartPlan(ScanPlan{std::move(addresses), std::nullopt});
}

StartOutcome ScanSession::StartPlan(ScanPlan plan) {
  // The old run is retired first so that its timers, lookups and signals stop. It is deleted later
  // because it may still be on the stack.
  if (ScanRun* old = run_.data()) {
    old->Retire();
    old->deleteLater();
  }
  auto* run = new ScanRun(launcher_, process_, options_, config_.Scan, config_.Lookups, reports_.Handle(), this);
  run_ = run;
  connect(run, &ScanRun::Preparing, this, &ScanSession::Preparing);
  connect(run, &ScanRun::PhaseChanged, this, &ScanSession::PhaseChanged);
  connect(run, &ScanRun::TableReady, this, &ScanSession::TableReady);
  connect(run, &ScanRun::RowReported, this, &ScanSession::RowReported);
  connect(run, &ScanRun::ProgressChanged, this, &ScanSession::ProgressChanged);
  connect(run, &ScanRun::Refresh, this, &ScanSession::Refresh);
  connect(run, &ScanRun::Problem, this, &ScanSession::Problem);
  connect(run, &ScanRun::Finished, this, &ScanSession::Finished);
  connect(run, &ScanRun::RowsUpdated, this, &ScanSession::RowsUpdated);
  connect(run, &ScanRun::LookupsDone, this, &ScanSession::LookupsDone);
  // All connections are made before Start, so Preparing and TableReady, which are emitted inside
  // Start, reach the listeners.
  return run->Start(std::move(plan));
}

void ScanSession::StopScan() {
  if (run_) run_->StopScan();
}

void ScanSession::ScanRefreshTick() {
  if (run_) run_->RefreshTick();
}

void ScanSession::StopGraceTick() {
  if (run_) run_->StopGraceTick();
}

void ScanSession::SweepTick() {
  if (run_) run_->SweepTick();
}

}  // namespace korvane
