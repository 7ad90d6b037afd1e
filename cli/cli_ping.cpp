#include "cli/cli_ping.h"
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/ping_json.h"
#include "cli/standard_output.h"
#include "core/ping_metrics.h"
#include "core/ping_stats.h"
#include "core/probe_settings.h"
#include "core/rtt_stats.h"
#include "monitor/engine/ping_session.h"
#include "platform/files/atomic_file.h"
#include "platform/net/icmp_echo.h"
#include "platform/net/resolver.h"
#include "platform/process/signal_pipe.h"

namespace korvane {
namespace {

const char* kPingUsage =
    "usage: korvane-cli ping TARGET [-4 | -6] [-c COUNT] [-i INTERVAL_MS] [-s PAYLOAD_BYTES] [-W TIMEOUT_MS]\n"
    "                        [--log FILE [--log-mode all|timeouts|successes]] [--rotate A,B,C,D]\n"
    "                        [--json] [-q] [--metrics FILE]\n"
    "  TARGET            an IPv4 address, an IPv6 address (fd77:1::1, fe80::1%eth0) or a\n"
    "                    host name (its first IPv4 address, unless -6)\n"
    "  -4, -6            only IPv4, or only IPv6 (a name's first IPv6 address)\n"
    "  -c COUNT          stop after COUNT echoes (1-32767; default: until Ctrl+C)\n"
    "  -i INTERVAL_MS    time between echoes in ms (1-3600000; default 600)\n"
    "  -s PAYLOAD_BYTES  bytes of data per echo (0-32000; default 32)\n"
    "  -W TIMEOUT_MS     time to wait for each reply in ms (1-60000; default 500)\n"
    "  --log FILE        append the echo lines and the closing summary to FILE\n"
    "  --log-mode MODE   which lines go to the log: all (default), timeouts, successes\n"
    "  --rotate A,B,C,D  cycle the payload through four sizes, four echoes each\n"
    "                    (16 32 64 128 256 512 1024 2048 4096 8192 16000 32000;\n"
    "                    other sizes send no data)\n"
    "  --json            instead of the transcript, one JSON object per line: one per echo\n"
    "                    (seq, time, target, address, bytes, rtt_ms, ttl, status, text,\n"
    "                    icmp_type, icmp_code),\n"
    "                    then one with the summary (sent, received, lost, loss_percent,\n"
    "                    min_ms, avg_ms, max_ms, mdev_ms, p95_ms); no reply: null\n"
    "  -q, --quiet       print only the header and the summary (with --json: only the\n"
    "                    summary object)\n"
    "  --metrics FILE    rewrite FILE whole after every echo with the session's figures in\n"
    "                    the Prometheus text format (node_exporter's textfile collector)\n"
    "After the summary comes \"rtt min/avg/max/mdev = a/b/c/d ms\" (microsecond\n"
    "figures in ms) when a reply came; p95 is the nearest-rank 95th percentile.\n";

// What the command line asks for.
struct PingOptions {
  QString target;
  long count = 0;  // 0: until Ctrl+C
  long interval = 600;
  long size = 32;
  long timeout = 500;
  std::optional<std::string> logPath;
  LogMode logMode = LogMode::All;
  std::optional<std::array<std::int32_t, 4>> rotation;
  bool json = false;   // JSON Lines instead of the transcript
  bool quiet = false;  // no echo lines
  std::optional<std::string> metricsPath;
  AddressFamilyChoice family = AddressFamilyChoice::Any;
};

// The whole-number options: flag, range, and where the value goes.
struct NumberOption {
  const char* name;
  long low, high;
  long PingOptions::*field;
};
const NumberOption kNumberOptions[] = {
    {"c", 1, 32767, &PingOptions::count},
    {"i", 1, 3600000, &PingOptions::interval},
    {"s", 0, static_cast<long>(MaxEchoPayload), &PingOptions::size},
    {"W", 1, 60000, &PingOptions::timeout}};

// Parsing -------------------------------------------------------------------------------

void DeclarePingOptions(QCommandLineParser& parser) {
  for (const NumberOption& o : kNumberOptions) parser.addOption({o.name, "", "n"});
  parser.addOption({"log", "", "file"});
  parser.addOption({"log-mode", "", "mode"});
  parser.addOption({"rotate", "", "sizes"});
  parser.addOption({"json", ""});
  parser.addOption({{"q", "quiet"}, ""});
  parser.addOption({"metrics", "", "file"});
  parser.addOption({"4", ""});
  parser.addOption({"6", ""});
  parser.addPositionalArgument("target", "address or host name");
}

// Every value an option was given is checked; the last one counts.
Status ReadNumbers(const QCommandLineParser& parser, PingOptions& options) {
  for (const NumberOption& o : kNumberOptions) {
    for (const QString& text : parser.values(o.name)) {
      auto value = WholeNumber(text, o.low, o.high);
      if (!value) {
        return Fail(std::string("option -") + o.name + " takes a whole number from " +
                    std::to_string(o.low) + " to " + std::to_string(o.high));
      }
      options.*o.field = *value;
    }
  }
  return Ok();
}

Status ReadLog(const QCommandLineParser& parser, PingOptions& options) {
  for (const QString& path : parser.values("log")) {
    if (path.isEmpty()) return Fail("option --log needs a file name");
    options.logPath = path.toStdString();
  }
  const std::pair<const char*, LogMode> modes[] = {
      {"all", LogMode::All}, {"timeouts", LogMode::Timeouts}, {"successes", LogMode::Successes}};
  for (const QString& text : parser.values("log-mode")) {
    auto mode = std::find_if(std::begin(modes), std::end(modes), [&](auto& m) { return text == m.first; });
    if (mode == std::end(modes)) return Fail("--log-mode takes all, timeouts or successes");
    options.logMode = mode->second;
  }
  if (parser.isSet("log-mode") && !options.logPath) return Fail("--log-mode needs --log FILE");
  for (const QString& path : parser.values("metrics")) {
    if (path.isEmpty()) return Fail("option --metrics needs a file name");
    options.metricsPath = path.toStdString();
  }
  return Ok();
}

Status ReadRotation(const QCommandLineParser& parser, PingOptions& options) {
  for (const QString& text : parser.values("rotate")) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4) return Fail("--rotate takes four sizes, e.g. 16,32,64,1024");
    std::array<std::int32_t, 4> sizes{};
    for (std::size_t p = 0; p < sizes.size(); ++p) {
      auto size = WholeNumber(parts[static_cast<int>(p)], 0, static_cast<long>(MaxEchoPayload));
      if (!size) return Fail("--rotate sizes are whole numbers from 0 to 32000");
      sizes[p] = static_cast<std::int32_t>(*size);
    }
    options.rotation = sizes;
  }
  return Ok();
}

Parsed<PingOptions> ParsePingCommand(const QStringList& args) {
  QCommandLineParser parser;
  DeclarePingOptions(parser);
  Result<bool> help = ParseWithHelp(parser, "ping", args);
  if (!help) return Fail(help.error());
  if (*help) return std::optional<PingOptions>();
  PingOptions options;
  for (auto read : {ReadNumbers, ReadLog, ReadRotation})
    if (Status status = read(parser, options); !status) return Fail(status.error());
  const QStringList targets = parser.positionalArguments();
  if (targets.isEmpty()) return Fail("a TARGET is needed");
  if (targets.size() > 1) return Fail("only one TARGET may be given");
  // An empty target would ping this machine: a script with an unset variable must fail,
  // not report success.
  if (targets[0].trimmed().isEmpty()) return Fail("TARGET is empty");
  options.target = targets[0];
  options.json = parser.isSet("json");
  options.quiet = parser.isSet("q");
  if (parser.isSet("4") && parser.isSet("6")) return Fail("-4 and -6 exclude each other");
  if (parser.isSet("4")) options.family = AddressFamilyChoice::V4;
  if (parser.isSet("6")) options.family = AddressFamilyChoice::V6;
  return std::optional<PingOptions>(options);
}

// Building ------------------------------------------------------------------------------

PingSettings BuildSettings(const PingOptions& options) {
  PingSettings settings;
  settings.IntervalMs = static_cast<int>(options.interval);
  settings.Payload = FixedPayload(static_cast<std::size_t>(options.size));
  settings.TimeoutMs = static_cast<std::int32_t>(options.timeout);
  settings.CountLimit = static_cast<std::int16_t>(options.count);
  if (options.rotation) {
    settings.Rotating = true;
    settings.Payload.clear();
    settings.RotationPayloads = RotationPayloads(*options.rotation);
  }
  return settings;
}

// Appends to an existing log, as the window does when told to keep the file.
Status BuildLog(PingLog& log, const PingOptions& options) {
  if (!options.logPath) return Ok();
  if (Status prepared = PingLog::PrepareFile(*options.logPath, ExistingLog::Append); !prepared)
    return prepared;
  log.UseFile(*options.logPath, options.logMode);
  return Ok();
}

// Running -------------------------------------------------------------------------------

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
  void ShowFailure(const std::string& message) override { Complain(message); }
  void ShowProbeUnavailable(const std::string& reason) override { Complain(reason); }
  // From now on lines go straight to the terminal; with `quiet`, the lines so far (the
  // header) do and later ones (the echoes) are dropped.
  void GoLive(bool quiet) {
    live_ = true;
    quiet_ = quiet;
    for (auto& line : pending_) Write(line);
    pending_.clear();
  }
  // No transcript on standard output from now on (it carries JSON). A start that failed
  // printed why ("Unknow host"): that goes to standard error.
  void GoSilent(bool started) {
    live_ = quiet_ = true;
    for (const std::string& line : pending_) {
      const std::size_t text = line.find_first_not_of(' ');
      if (!started && text != std::string::npos) Complain(line.substr(text));
    }
    pending_.clear();
  }
  static void Complain(const std::string& message) {
    std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
  }

 private:
  void Emit(const std::string& line) {
    if (quiet_) return;
    if (live_) Write(line); else pending_.push_back(line);
  }
  static void Write(const std::string& line) {
    WriteOutLine(line);
  }
  bool live_ = false;
  bool quiet_ = false;
  std::vector<std::string> pending_;
};

// The summary block, then the microsecond figures as ping(8) ends (after a reply only).
void PrintSummary(const PingStats& stats, const RttStats& rtt) {
  WriteOutLine(std::string(62, '-'));
  for (std::string line : SummaryLines(stats)) {
    line.erase(line.find_last_not_of(' ') + 1);
    WriteOutLine(line);
  }
  if (rtt.Count() > 0) WriteOutLine(RttSummaryLine(rtt));
}

std::string UtcNowText() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// Follows the counted echoes: the microsecond figures, the JSON lines and the metrics
// file. A metrics file that cannot be written is told once and left; the pings go on.
class EchoFollower {
 public:
  EchoFollower(const PingOptions& options, const PingSession& session)
      : session_(session), target_(options.target.toStdString()),
        printJson_(options.json && !options.quiet), metricsPath_(options.metricsPath) {}

  // The first write, before any echo: a path that cannot take the file fails the start.
  Status Begin() { return metricsPath_ ? WriteMetrics() : Ok(); }

  void Counted(const PingSession::EchoReport& report) {
    if (report.Outcome.Replied()) {
      rtt_.Add(report.Outcome.RoundTripMicros);
      histogram_.Add(report.Outcome.RoundTripMicros);
    }
    last_ = LastEcho{report.Outcome.Replied(), report.Outcome.RoundTripMicros, report.Outcome.Ttl};
    if (printJson_) {
      WriteOutLine(EchoJsonLine(report, target_, UtcNowText()));
    }
    if (!metricsPath_ || metricsFailed_) return;
    if (Status written = WriteMetrics(); !written) {
      metricsFailed_ = true;
      TerminalView::Complain(written.error() + ". The metrics file is no longer written; the pings go on");
    }
  }

  const RttStats& Rtt() const { return rtt_; }
  bool MetricsFailed() const { return metricsFailed_; }

 private:
  Status WriteMetrics() {
    return ReplaceFileAtomically(*metricsPath_,
                                 PingMetricsText(target_, static_cast<std::int64_t>(session_.Stats().Sent), histogram_, last_));
  }

  const PingSession& session_;
  std::string target_;
  bool printJson_;
  std::optional<std::string> metricsPath_;
  RttStats rtt_;
  RttHistogram histogram_;
  std::optional<LastEcho> last_;  // none before the first echo
  bool metricsFailed_ = false;
};

// A start on a host name returns while the name is looked up: wait for the answer, or
// for Stop by a signal.
void AwaitLookup(PingSession& session) {
  if (!session.Checking()) return;
  QEventLoop lookup;
  QObject::connect(&session, &PingSession::checkEnded, &lookup, &QEventLoop::quit);
  lookup.exec();
}

// Runs the session until its count is reached or SIGINT / SIGTERM, which act like Stop:
// an echo still waiting for its reply is dropped. 0 when a reply came and the log (if
// any) took every line; 1 otherwise.
int RunSession(const PingOptions& options) {
  IcmpEchoProbe probe;
  SystemResolver resolver(options.family);
  TerminalView view;
  ProcessState shared;
  PingSession session(probe, resolver, view, shared);
  session.SetSettings(BuildSettings(options));
  EchoFollower follower(options, session);
  session.OnEchoRecorded = [&follower](const PingSession::EchoReport& r) { follower.Counted(r); };
  Status ready = BuildLog(session.Log(), options);
  if (ready) ready = follower.Begin();
  SignalPipe stopSignals;
  if (ready) ready = stopSignals.Install();
  if (!ready) {
    TerminalView::Complain(ready.error());
    return 1;
  }
  int stoppedBy = 0;  // the signal that ended the session, if one did
  QObject::connect(&stopSignals, &SignalPipe::signalled, [&session, &stoppedBy](int signal) {
    if (stoppedBy == 0) stoppedBy = signal;
    session.StopPingSession();
    QCoreApplication::quit();
  });
  QObject::connect(&session, &PingSession::sessionStopped, [] { QCoreApplication::quit(); });
  session.StartPingSession(options.target.toStdString());
  AwaitLookup(session);
  const bool started = session.SessionRunning();
  if (options.json) view.GoSilent(started);
  else view.GoLive(options.quiet);
  if (started && stopSignals.Received()) session.StopPingSession();  // came before the loop ran
  else if (started) QCoreApplication::exec();

  if (options.json && (started || session.Stats().Sent > 0))
    WriteOutLine(SummaryJsonLine(session.Stats(), follower.Rtt(), options.target.toStdString(),
                                 session.SessionTarget()));
  else if (started || session.Stats().Sent > 0)
    PrintSummary(session.Stats(), follower.Rtt());
  std::fflush(stdout);
  // Told when it happened; the summary still printed.
  if (session.LogWriteFailed() || follower.MetricsFailed()) return 1;
  // Ended by SIGINT or SIGTERM: the status a shell expects of a program that signal ended.
  if (stoppedBy != 0) return 128 + stoppedBy;
  return session.Stats().Received() > 0 ? 0 : 1;
}

}  // namespace

int RunPingCommand(const QStringList& args) {
  return RunParsed("ping", kPingUsage, ParsePingCommand(args), RunSession);
}

}  // namespace korvane
