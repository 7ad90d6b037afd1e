#pragma once
// A window's hook for worker reports: the socket of the window's handle, read on the
// event loop without blocking. Each window has its own receiver, handle and socket.
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"
#include "core/scan_table.h"
#include "core/worker_report.h"
#include "platform/net/report_socket.h"

namespace korvane {

class ReportReceiver : public QObject {
  Q_OBJECT
 public:
  explicit ReportReceiver(QObject* parent = nullptr);
  ~ReportReceiver() override;  // unhooks
  ReportReceiver(const ReportReceiver&) = delete;
  ReportReceiver& operator=(const ReportReceiver&) = delete;

  // Chooses a handle for this window (from the process id and a count of the process's
  // receivers, so it is unique among running instances), prepares the report directory
  // and binds the handle's socket. Fails when the directory is not safe or no socket
  // could be bound. Hooking a hooked receiver first unhooks it.
  Status HookReportWindow();
  // The same for a handle chosen by the caller; fails when a live receiver holds it.
  Status HookReportWindow(std::uint32_t handle);
  // Closes the socket and removes its file. Other receivers are not affected.
  void UnhookReportWindow();

  bool IsHooked() const { return endpoint_.fd >= 0; }
  std::uint32_t Handle() const { return endpoint_.handle; }  // 0 while not hooked
  const std::string& SocketPath() const { return endpoint_.path; }

 signals:
  // One received report, already cut to the 255-byte buffer. Apply it with OnWorkerReport.
  void ReportReceived(const korvane::WorkerReport& report);

 private:
  Status Hook(Result<ReportEndpoint> endpoint);
  void ReadPending();

  ReportEndpoint endpoint_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane

Q_DECLARE_METATYPE(korvane::WorkerReport)
