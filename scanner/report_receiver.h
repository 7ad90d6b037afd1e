#pragma once
// A window's hook for worker reports: the socket of the window's handle, read on the
// event loop without blocking. Each window has its own receiver, handle and socket.
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>

#include "core/worker_report.h"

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
  // and binds the handle's socket. False with *error when the directory is not safe or
  // no socket could be bound. Hooking a hooked receiver first unhooks it.
  bool HookReportWindow(std::string* error = nullptr);
  // The same for a handle chosen by the caller; fails when a live receiver holds it.
  bool HookReportWindow(std::uint32_t handle, std::string* error = nullptr);
  // Closes the socket and removes its file. Other receivers are not affected.
  void UnhookReportWindow();

  bool IsHooked() const { return fd_ >= 0; }
  std::uint32_t Handle() const { return handle_; }  // 0 while not hooked
  const std::string& SocketPath() const { return path_; }

 signals:
  // One received report, already cut to the 255-byte buffer. Apply it with OnWorkerReport.
  void ReportReceived(const korvane::WorkerReport& report);

 private:
  bool Bind(std::uint32_t handle, std::string* error);
  void ReadPending();

  int fd_ = -1;
  std::uint32_t handle_ = 0;
  std::string path_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane

Q_DECLARE_METATYPE(korvane::WorkerReport)
