#include "cli/report_listen.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>

#include "scanner/report_receiver.h"

namespace korvane {
namespace {

const char* kUsage = "usage: korvane-cli report-listen HANDLE   (HANDLE: 1 to 2147483647)\n";

// The signal handler only writes to this pipe; the event loop reads it and quits, so the
// socket is removed by ordinary code.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int RunReportListenCommand(const QStringList& args) {
  bool ok = false;
  const qulonglong handle = args.size() == 1 ? args[0].toULongLong(&ok, 10) : 0;
  if (!ok || handle == 0 || handle > 2147483647ull || args[0].startsWith('+')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("korvane-cli report-listen: pipe");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  ReportReceiver receiver;
  if (const Status hooked = receiver.HookReportWindow(static_cast<std::uint32_t>(handle)); !hooked.ok()) {
    std::fprintf(stderr, "korvane-cli report-listen: %s\n", hooked.error().c_str());
    return 1;
  }
  QObject::connect(&receiver, &ReportReceiver::ReportReceived, [](const WorkerReport& report) {
    if (report.dwData != WorkerReportTag) return;
    const std::string text = ReportText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  QSocketNotifier stop(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
  std::fprintf(stderr, "korvane-cli report-listen: receiving on %s\n", receiver.SocketPath().c_str());
  QCoreApplication::exec();
  receiver.UnhookReportWindow();
  return 0;
}

}  // namespace korvane
