#include "scanner/engine/scan_session.h"

#include <QCoreApplication>

#include "scanner/engine/worker_install.h"

namespace korvane {

ScanLookupConfig ScanSession::LookupConfig(ScanLookupConfig lookups, const ScanControllerConfig& scan) {
  if (!lookups.SecondOfDay) lookups.SecondOfDay = scan.SecondOfDay;
  return lookups;
}

ScanSession::ScanSession(WorkerLauncher& launcher, ScanView& view, ProcessState& process, ScanOptions& options,
                         ScanSessionConfig config, QObject* parent)
    : QObject(parent),
      dataFolder_(config.Scan.DataFolder),
      programFolder_(std::move(config.ProgramFolder)),
      lookups_(progress_.Table,
               ScanLookupHooks{
                   .ShowStatusText = [this](const std::string& text) { controller_.ShowFinishedCaption(text); },
                   .RenderGrid = [this] { controller_.RenderGrid(); },
                   // Start works again while the lookups run; a newer scan owns the table.
                   .Superseded = [this] { return controller_.ScanRunning(); }},
               LookupConfig(std::move(config.Lookups), config.Scan)),
      controller_(launcher, view, process, progress_, options, std::move(config.Scan),
                  [this](std::int32_t scanStartSecond) { lookups_.StartArpLookup(scanStartSecond); }) {
  connect(&reports_, &ReportReceiver::ReportReceived, &controller_,
          [this](const WorkerReport& report) { controller_.ApplyWorkerReport(report); });
}

ScanSession::~ScanSession() = default;

Status ScanSession::InstallWorker() {
  const std::string programFolder =
      programFolder_.empty() ? QCoreApplication::applicationDirPath().toStdString() : programFolder_;
  // A worker put into the program's folder instead is no failure here; scans still
  // start the data folder's, as they always have.
  const Result<InstalledWorker> installed = InstallWorkerFile(dataFolder_, programFolder);
  if (!installed) return Fail(installed.error());
  return Ok();
}

Status ScanSession::HookReports() {
  if (Status hooked = reports_.HookReportWindow(); !hooked) return hooked;
  controller_.SetReportHandle(reports_.Handle());
  return Ok();
}

void ScanSession::Close() {
  controller_.StopScan();
  reports_.UnhookReportWindow();
  controller_.SetReportHandle(0);
}

}  // namespace korvane
