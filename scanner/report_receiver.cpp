#include "scanner/report_receiver.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "scanner/report_socket.h"

namespace korvane {
namespace {

// Handles are pid * 512 + a count of this process's hooks: below 2^31 for every pid
// Linux can give (at most 2^22), and distinct for 512 windows of one process.
constexpr std::uint32_t kHooksPerProcess = 512;
std::atomic<std::uint32_t> g_hookCount{0};

// Datagrams read in one wake-up; the notifier fires again for the rest, so a flood of
// reports cannot hold the event loop.
constexpr int kReadsPerWakeUp = 64;

}  // namespace

ReportReceiver::ReportReceiver(QObject* parent) : QObject(parent) {}

ReportReceiver::~ReportReceiver() { UnhookReportWindow(); }

bool ReportReceiver::HookReportWindow(std::string* error) {
  UnhookReportWindow();
  const auto pid = static_cast<std::uint32_t>(::getpid());
  std::string lastError;
  for (std::uint32_t tries = 0; tries < kHooksPerProcess; ++tries) {
    const std::uint32_t count = g_hookCount.fetch_add(1) % kHooksPerProcess;
    const std::uint32_t handle = (pid % (1u << 22)) * kHooksPerProcess + count;
    if (handle == 0) continue;
    if (Bind(handle, &lastError)) return true;
    if (errno != EADDRINUSE) break;  // only a taken handle is worth another try
  }
  if (error) *error = lastError;
  return false;
}

bool ReportReceiver::HookReportWindow(std::uint32_t handle, std::string* error) {
  UnhookReportWindow();
  if (handle == 0 || handle > 2147483647u) {
    if (error) *error = "a report handle is a number from 1 to 2147483647";
    return false;
  }
  return Bind(handle, error);
}

bool ReportReceiver::Bind(std::uint32_t handle, std::string* error) {
  const std::string directory = ReportDirectory();
  if (!PrepareReportDirectory(directory, error)) return false;
  const std::string path = ReportSocketPath(directory, handle);
  const int fd = BindReportSocket(path, error);
  if (fd < 0) return false;
  fd_ = fd;
  handle_ = handle;
  path_ = path;
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadPending(); });
  return true;
}

void ReportReceiver::UnhookReportWindow() {
  if (fd_ < 0) return;
  notifier_.reset();
  ::close(fd_);
  ::unlink(path_.c_str());
  fd_ = -1;
  handle_ = 0;
  path_.clear();
}

void ReportReceiver::ReadPending() {
  for (int i = 0; i < kReadsPerWakeUp && fd_ >= 0; ++i) {
    // Header and a full payload; the kernel drops whatever a longer datagram carries
    // past this, so nothing is ever written beyond the buffer.
    std::uint8_t buffer[MaxReportDatagram];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0) {
      if (errno == EINTR) continue;
      return;  // EAGAIN: all read
    }
    std::optional<WorkerReport> report = DecodeReportDatagram(buffer, static_cast<std::size_t>(got));
    // A handler may unhook this receiver; it only closes the socket, so the loop ends.
    if (report) emit ReportReceived(*report);
  }
}

}  // namespace korvane
