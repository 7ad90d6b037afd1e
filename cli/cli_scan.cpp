#include "cli/cli_scan.h"
#include "cli/cli_options.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "core/scan_rules.h"
#include "platform/data_folder.h"
#include "scanner/report_receiver.h"
#include "scanner/lookups/scan_export.h"
#include "scanner/lookups/scan_lookups.h"
#include "scanner/scan_controller.h"
#include "scanner/worker_install.h"
#include "scanner/worker_launcher.h"

namespace korvane {
namespace {

const char* kScanUsage =
    "usage: korvane-cli scan FIRST LAST [--speed 0-100] [--thread-rate N] [--filter active|inactive|all]\n"
    "                        [--xlsx FILE] [--csv FILE]\n"
    "  FIRST LAST       the range: every address whose four parts each lie between the\n"
    "                   same parts of FIRST and LAST (at most 32768 addresses)\n"
    "  --speed S        scan speed 0-100: the pause after each address is 100 - S ms (default 90)\n"
    "  --thread-rate N  pause count given to each worker, 0-1000 (default 350)\n"
    "  --filter F       rows to print: active (replies), inactive (no reply) or all (default)\n"
    "  --xlsx FILE      also write the whole result as a spreadsheet (.xlsx)\n"
    "  --csv FILE       also write the whole result as comma-separated text\n"
    "  --stall-report   print the longest event-loop stall of the scan on standard error\n"
    "Prints the result as comma-separated lines when the scan completes. Ctrl+C stops\n"
    "handing out addresses and prints what came in after a 15-second grace period;\n"
    "a second Ctrl+C quits at once.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "korvane-cli scan: %s\n%s", problem.c_str(), kScanUsage);
  return 2;
}

// Progress on standard error while the scan runs (only on a terminal), messages always.
class TerminalScanView : public ScanView {
 public:
  TerminalScanView(const ScanProgress& progress, bool progressLine)
      : progress_(progress), progressLine_(progressLine) {}

  std::function<void()> OnCompleted;

  void ShowStatusText(const std::string&) override { DrawProgress(); }
  void SetStartAndFilterEnabled(bool) override {}
  void SetScrollBar(int, int, int) override {}
  void DrawGridRows(const GridRows&) override {}
  void ShowCounters(const std::string& alive, const std::string&, const std::string&) override {
    if (!alive.empty()) DrawProgress();  // empty: the counters of a scan being prepared
  }
  void ShowMessage(ScanMessageIcon, const std::string& text) override {
    ClearProgress();
    std::fprintf(stderr, "korvane-cli scan: %s\n", text.c_str());
  }
  void ScanCompleted() override {
    ClearProgress();
    if (OnCompleted) OnCompleted();
  }
  void Note(const char* text) {
    ClearProgress();
    std::fprintf(stderr, "korvane-cli scan: %s\n", text);
    DrawProgress();
  }
  void SetActive(bool active) {
    active_ = active;
    if (!active) ClearProgress();
  }

 private:
  void DrawProgress() {
    if (!progressLine_ || !active_) return;
    char line[96];
    std::snprintf(line, sizeof line, "%d left, %d alive, %d dead", progress_.RemainingCount,
                  progress_.AliveCount, progress_.DeadCount);
    if (shown_ && line == shownLine_) return;
    std::fprintf(stderr, "\r\033[K%s", line);
    std::fflush(stderr);
    shownLine_ = line;
    shown_ = true;
  }
  void ClearProgress() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

  const ScanProgress& progress_;
  bool progressLine_;
  bool active_ = false;
  bool shown_ = false;
  std::string shownLine_;
};

// The signal handler only writes to this pipe; the event loop reads it.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

// Measures how late a 5 ms timer fires: the longest time the event loop was held, by
// one piece of work (a handler, or the dispatch step between two yields) or by other
// processes taking the CPU. The thread's own CPU time over the same gap tells the two
// apart.
class StallMeter {
 public:
  void Start() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const qint64 cpu = ThreadCpuNs();
      const qint64 late = now - last_ - static_cast<qint64>(kIntervalMs) * 1000000;
      if (late > longest_) longest_ = late;
      if (cpu - lastCpu_ > longestCpu_) longestCpu_ = cpu - lastCpu_;
      last_ = now;
      lastCpu_ = cpu;
    });
    clock_.start();
    last_ = clock_.nsecsElapsed();
    lastCpu_ = ThreadCpuNs();
    timer_.start();
  }
  void Stop() { timer_.stop(); }
  double LongestMs() const { return static_cast<double>(longest_) / 1e6; }
  double LongestCpuMs() const { return static_cast<double>(longestCpu_) / 1e6; }

 private:
  static qint64 ThreadCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  static constexpr int kIntervalMs = 5;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, lastCpu_ = 0;
  qint64 longest_ = 0, longestCpu_ = 0;
};

void PrintResult(const ScanTable& snapshot, ScanFilter filter) {
  const FilteredTable rows = FilterSnapshot(snapshot, filter);
  std::string out(TextExportHeader);
  out += '\n';
  for (int k = 0; k < rows.Kept; ++k) {
    out += TextExportLine(k + 1, rows.Table[static_cast<std::size_t>(k)]);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int RunScanCommand(const QStringList& args) {
  QStringList range;
  int speed = 100 - ScanOptions{}.ScanDelay;
  int threadRate = ScanOptions{}.ThreadRate;
  ScanFilter filter = ScanFilter::All;
  bool stallReport = false;
  QString xlsxPath, csvPath;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--stall-report") {
      stallReport = true;
      continue;
    }
    if (a == "--speed" || a == "--thread-rate" || a == "--filter" || a == "--xlsx" || a == "--csv") {
      if (i + 1 >= args.size()) return Usage("option " + a.toStdString() + " needs a value");
      const QString value = args[++i];
      if ((a == "--xlsx" || a == "--csv") && value.isEmpty()) return Usage(a.toStdString() + " needs a file name");
      if (a == "--xlsx") {
        xlsxPath = value;
      } else if (a == "--csv") {
        csvPath = value;
      } else if (a == "--speed") {
        auto v = WholeNumber(value, MinScanSpeed, MaxScanSpeed);
        if (!v) return Usage("--speed takes a whole number from 0 to 100");
        speed = *v;
      } else if (a == "--thread-rate") {
        auto v = WholeNumber(value, MinThreadRate, MaxThreadRate);
        if (!v) return Usage("--thread-rate takes a whole number from 0 to 1000");
        threadRate = *v;
      } else if (value == "active") {
        filter = ScanFilter::Active;
      } else if (value == "inactive") {
        filter = ScanFilter::Inactive;
      } else if (value == "all") {
        filter = ScanFilter::All;
      } else {
        return Usage("--filter takes active, inactive or all");
      }
      continue;
    }
    if (a.startsWith('-') && a.size() > 1) return Usage("unknown option " + a.toStdString());
    range << a;
  }
  if (range.size() != 2) return Usage("FIRST and LAST addresses are needed");

  // The worker this program carries, put where the scanner starts it from.
  const std::string dataFolder = GetDataFolder().path;
  const Result<InstalledWorker> installed =
      InstallWorkerFile(dataFolder, QCoreApplication::applicationDirPath().toStdString());
  if (!installed.ok()) {
    std::fprintf(stderr, "korvane-cli scan: the scan worker could not be installed: %s\n", installed.error().c_str());
    return 1;
  }

  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("korvane-cli scan: pipe");
    return 1;
  }
  ReportReceiver receiver;
  if (const Status hooked = receiver.HookReportWindow(); !hooked.ok()) {
    std::fprintf(stderr, "korvane-cli scan: cannot receive worker reports: %s\n", hooked.error().c_str());
    return 1;
  }

  ProcessState process;
  ScanProgress progress;
  ScanOptions options;
  options.ScanDelay = 100 - speed;
  options.ThreadRate = threadRate;
  TerminalScanView view(progress, ::isatty(STDERR_FILENO) == 1);
  ProcessWorkerLauncher launcher;
  ScanControllerConfig config;
  config.DataFolder = dataFolder;
  // The saved group list belongs to the window; a scan from the command line leaves it alone.
  // The same completion as the window: MAC addresses from the neighbour table and the
  // local interface before the result is taken.
  ScanController* controllerPtr = nullptr;
  ScanLookups lookups(progress.Table,
                      {.ShowStatusText = [&](const std::string& t) { controllerPtr->SetStatusText(t); },
                       .RenderGrid = [&] { controllerPtr->RenderGrid(); },
                       .Superseded = [&] { return controllerPtr->ScanRunning(); }});
  config.RunCompletionLookups = [&] { lookups.StartArpLookup(controllerPtr->ScanStartSecond()); };
  ScanController controller(launcher, view, process, progress, options, std::move(config));
  controllerPtr = &controller;
  controller.SetReportHandle(receiver.Handle());
  QObject::connect(&receiver, &ReportReceiver::ReportReceived, &controller,
                   [&controller](const WorkerReport& report) { controller.ApplyWorkerReport(report); });

  StallMeter stalls;
  int exitCode = 1;
  bool interrupted = false;
  view.OnCompleted = [&] {
    if (controller.Snapshot().size() <= 1) return;  // no address: StartScan says so
    stalls.Stop();
    PrintResult(controller.Snapshot(), filter);
    exitCode = interrupted ? 130 : 0;
    std::string error;
    if (!xlsxPath.isEmpty())
      error = WriteScanXlsx(xlsxPath, controller.Snapshot(), QDateTime::currentDateTime()).error();
    if (!error.empty()) {
      std::fprintf(stderr, "korvane-cli scan: %s%s\n", std::string(ExportFailMessage).c_str(), error.c_str());
      exitCode = 1;
    }
    error = csvPath.isEmpty() ? std::string() : WriteScanText(csvPath, controller.Snapshot()).error();
    if (!error.empty()) {
      std::fprintf(stderr, "korvane-cli scan: %s%s\n", std::string(ExportFailMessage).c_str(), error.c_str());
      exitCode = 1;
    }
    QCoreApplication::exit();
  };

  // First Ctrl+C: Stop, as the window's Stop button (the result follows after the grace
  // period). A second one, or SIGTERM: quit now without a result.
  QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    char sig = 0;
    while (::read(g_signalPipe[0], &sig, 1) == 1) {
      if (sig == SIGINT && !interrupted && controller.ScanRunning()) {
        interrupted = true;
        controller.StopScan();
        view.Note("stopping: reports still coming in are waited for up to 15 s (Ctrl+C again quits now)");
      } else {
        exitCode = sig == SIGTERM ? 143 : 130;
        controller.StopScan();  // ends a dispatch still running
        QCoreApplication::exit();
      }
    }
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);

  QTimer::singleShot(0, [&] {
    view.SetActive(true);
    if (stallReport) stalls.Start();
    const StartOutcome outcome = controller.StartScan(range[0].toStdString(), range[1].toStdString());
    switch (outcome) {
      case StartOutcome::Rejected:
        exitCode = 2;
        QCoreApplication::exit();
        break;
      case StartOutcome::NoAddress:
        view.ShowMessage(ScanMessageIcon::Error, controller.StatusText());
        exitCode = 2;
        QCoreApplication::exit();
        break;
      case StartOutcome::Failed:
        exitCode = 1;
        QCoreApplication::exit();
        break;
      default:
        break;
    }
  });
  QCoreApplication::exec();
  view.SetActive(false);
  stalls.Stop();
  if (stallReport) {
    std::fprintf(stderr,
                 "korvane-cli scan: longest event-loop stall: %.1f ms; longest work between two "
                 "turns of the event loop: %.1f ms of CPU\n",
                 stalls.LongestMs(), stalls.LongestCpuMs());
  }

  struct sigaction restore {};
  restore.sa_handler = SIG_DFL;
  ::sigaction(SIGINT, &restore, nullptr);
  ::sigaction(SIGTERM, &restore, nullptr);
  receiver.UnhookReportWindow();
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  return exitCode;
}

}  // namespace korvane
