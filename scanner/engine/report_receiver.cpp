#include "scanner/engine/report_receiver.h"

namespace korvane {
namespace {

// Datagrams read in one wake-up; the notifier fires again for the rest, so a flood of
// reports cannot hold the event loop.
constexpr int kReadsPerWakeUp = 64;

}  // namespace

ReportReceiver::ReportReceiver(QObject* parent) : QObject(parent) {}

ReportReceiver::~ReportReceiver() { UnhookReportWindow(); }

Status ReportReceiver::HookReportWindow() {
  UnhookReportWindow();
  return Hook(OpenReportEndpoint());
}

Status ReportReceiver::HookReportWindow(std::uint32_t handle) {
  UnhookReportWindow();
  return Hook(OpenReportEndpoint(handle));
}

Status ReportReceiver::Hook(Result<ReportEndpoint> endpoint) {
  if (!endpoint.ok()) return Fail(endpoint.error());
  endpoint_ = std::move(endpoint).value();
  notifier_ = std::make_unique<QSocketNotifier>(endpoint_.fd, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadPending(); });
  return Ok();
}

void ReportReceiver::UnhookReportWindow() {
  if (!IsHooked()) return;
  notifier_.reset();
  CloseReportEndpoint(endpoint_);
}

void ReportReceiver::ReadPending() {
  for (int i = 0; i < kReadsPerWakeUp && IsHooked(); ++i) {
    // Header and a full payload; the kernel drops whatever a longer datagram carries
    // past this, so nothing is ever written beyond the buffer.
    std::uint8_t buffer[MaxReportDatagram];
    const std::optional<std::size_t> got = ReceiveReportDatagram(endpoint_.fd, buffer, sizeof buffer);
    if (!got) return;  // all read
    std::optional<WorkerReport> report = DecodeReportDatagram(buffer, *got);
    // A handler may unhook this receiver; it only closes the socket, so the loop ends.
    if (report) emit ReportReceived(*report);
  }
}

}  // namespace korvane
