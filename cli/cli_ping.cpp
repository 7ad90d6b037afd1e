#include "cli/cli_ping.h"
#include "cli/cli_options.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "core/address_rules.h"
#include "core/ping_stats.h"
#include "core/probe_settings.h"
#include "monitor/ping_session.h"
#include "platform/icmp_echo.h"
#include "platform/resolver.h"

namespace korvane {
namespace {

const char* kPingUsage =
    "usage: korvane-cli ping TARGET [-c COUNT] [-i INTERVAL_MS] [-s PAYLOAD_BYTES] [-W TIMEOUT_MS]\n"
    "                        [--log FILE [--log-mode all|timeouts|successes]] [--rotate A,B,C,D]\n"
    "  -c COUNT          stop after COUNT echoes (1-32767; default: until Ctrl+C)\n"
    "  -i INTERVAL_MS    time between echoes in ms (1-3600000; default 600)\n"
    "  -s PAYLOAD_BYTES  bytes of data per echo (0-32000; default 32)\n"
    "  -W TIMEOUT_MS     time to wait for each reply in ms (1-60000; default 500)\n"
    "  --log FILE        append the echo lines and the closing summary to FILE\n"
    "  --log-mode MODE   which lines go to the log: all (default), timeouts, successes\n"
    "  --rotate A,B,C,D  cycle the payload through four sizes, four echoes each\n"
    "                    (16 32 64 128 256 512 1024 2048 4096 8192 16000 32000;\n"
    "                    other sizes send no data)\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "korvane-cli ping: %s\n%s", problem.c_str(), kPingUsage);
  return 2;
}

std::string RightTrimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Prints what the window's transcript ends up showing: lines printed before a clear of
// the transcript (the "checking" lines) are dropped, as the window erases them.
class TerminalView : public SessionView {
 public:
  void SetSessionLook(int) override {}
  void ClearTranscript() override { if (!live_) pending_.clear(); }
  void ShowTranscript() override {}
  void PrintLine(const std::string& text) override {
    std::size_t start = 0;
    for (;;) {
      std::size_t end = text.find("\r\n", start);
      Emit(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
  }
  void ScrollUpOneLine() override {}
  void SetScrollMaximum(int) override {}
  void SetScrollValue(int) override {}
  void ShowStats(const std::string&) override {}
  void StartAnotherInstance(const std::string&) override {}
  void ShowFailure(const std::string& message) override {
    std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
  }
  void ShowProbeUnavailable(const std::string& reason) override {
    std::fprintf(stderr, "korvane-cli: %s\n", reason.c_str());
  }
  // From now on lines go straight to the terminal.
  void GoLive() {
    live_ = true;
    for (auto& line : pending_) Write(line);
    pending_.clear();
  }

 private:
  void Emit(const std::string& line) {
    if (live_) Write(line); else pending_.push_back(line);
  }
  static void Write(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  bool live_ = false;
  std::vector<std::string> pending_;
};

int g_signalPipe[2] = {-1, -1};
void OnSignal(int) {
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

}  // namespace

int RunPingCommand(const QStringList& args) {
  std::optional<QString> target;
  long count = 0, interval = 600, size = 32, timeout = 500;
  std::optional<QString> logPath;
  LogMode logMode = LogMode::All;
  bool logModeGiven = false;
  std::optional<std::array<std::int32_t, 4>> rotation;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--log" || a == "--log-mode" || a == "--rotate") {
      if (i + 1 >= args.size()) return Usage("option " + a.toStdString() + " needs a value");
      QString value = args[++i];
      if (a == "--log") {
        if (value.isEmpty()) return Usage("option --log needs a file name");
        logPath = value;
      } else if (a == "--log-mode") {
        logModeGiven = true;
        if (value == "all") logMode = LogMode::All;
        else if (value == "timeouts") logMode = LogMode::Timeouts;
        else if (value == "successes") logMode = LogMode::Successes;
        else return Usage("--log-mode takes all, timeouts or successes");
      } else {
        QStringList parts = value.split(',');
        std::array<std::int32_t, 4> sizes{};
        if (parts.size() != 4) return Usage("--rotate takes four sizes, e.g. 16,32,64,1024");
        for (int p = 0; p < 4; ++p) {
          auto v = WholeNumber(parts[p], 0, static_cast<long>(MaxEchoPayload));
          if (!v) return Usage("--rotate sizes are whole numbers from 0 to 32000");
          sizes[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(*v);
        }
        rotation = sizes;
      }
      continue;
    }
    struct Option { const char* flag; long* value; long low, high; };
    const Option options[] = {{"-c", &count, 1, 32767}, {"-i", &interval, 1, 3600000},
                              {"-s", &size, 0, static_cast<long>(MaxEchoPayload)},
                              {"-W", &timeout, 1, 60000}};
    bool matched = false;
    for (const auto& o : options) {
      if (a != o.flag) continue;
      matched = true;
      if (i + 1 >= args.size()) return Usage(std::string("option ") + o.flag + " needs a value");
      auto v = WholeNumber(args[++i], o.low, o.high);
      if (!v) {
        return Usage(std::string("option ") + o.flag + " takes a whole number from " +
                     std::to_string(o.low) + " to " + std::to_string(o.high));
      }
      *o.value = *v;
    }
    if (matched) continue;
    if (a.startsWith('-') && a.size() > 1) return Usage("unknown option " + a.toStdString());
    if (target) return Usage("only one TARGET may be given");
    target = a;
  }
  if (!target) return Usage("a TARGET is needed");
  if (logModeGiven && !logPath) return Usage("--log-mode needs --log FILE");

  PingLog log;
  if (logPath) {
    // Appends to an existing log, as the window does when told to keep the file.
    std::string path = logPath->toStdString();
    if (!QFileInfo::exists(*logPath)) {
      std::string error = PingLog::CreateEmpty(path, false);
      if (!error.empty()) {
        std::fprintf(stderr, "korvane-cli: %s\n", error.c_str());
        return 1;
      }
    }
    log.PingLogPath = path;
    log.Mode = logMode;
  }

  IcmpEchoProbe probe;
  SystemResolver resolver;
  TerminalView view;
  ProcessState shared;
  PingSession session(probe, resolver, view, shared);
  session.SetInterval(static_cast<int>(interval));
  session.ProbePayload = std::string(static_cast<std::size_t>(size), 'X');
  session.ProbeTimeout = static_cast<std::int32_t>(timeout);
  session.CountLimit = static_cast<std::int16_t>(count);
  session.Log = &log;
  if (rotation) {
    session.RotatingMode = true;
    session.ProbePayload.clear();
    for (std::size_t p = 0; p < 4; ++p)
      session.RotationPayloads[p] = std::string(16 * static_cast<std::size_t>(SizeRepeat((*rotation)[p])), 'X');
  }

  // SIGINT and SIGTERM act like Stop: the pending echo is finished and counted.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
    std::perror("korvane-cli: socketpair");
    return 1;
  }
  bool stopRequested = false;  // a signal may come before the event loop runs
  QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &c, 1);
    stopRequested = true;
    session.StopPingSession();
    QCoreApplication::quit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  QObject::connect(&session, &PingSession::sessionStopped, [] { QCoreApplication::quit(); });
  session.StartPingSession(target->toStdString());
  view.GoLive();
  bool started = session.SessionRunning();
  if (started && stopRequested) session.StopPingSession();
  else if (started) QCoreApplication::exec();

  if (started || session.Stats().Sent > 0) {
    std::puts(std::string(62, '-').c_str());
    for (const auto& line : SummaryLines(session.Stats())) std::puts(RightTrimmed(line).c_str());
  }
  std::fflush(stdout);
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  return session.Stats().Received() > 0 ? 0 : 1;
}

}  // namespace korvane
