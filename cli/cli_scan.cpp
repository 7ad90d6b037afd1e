#include "cli/cli_scan.h"
#include "cli/cli_options.h"

#include <time.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/scan_json.h"
#include "cli/standard_output.h"
#include "core/address_range.h"
#include "core/result.h"
#include "core/scan_rules.h"
#include "platform/files/mac_vendors.h"
#include "platform/files/safe_path.h"
#include "platform/process/signal_pipe.h"
#include "platform/process/terminal.h"
#include "scanner/export/scan_export.h"
#include "scanner/engine/scan_session.h"
#include "platform/net/icmp_echo.h"
#include "core/liveness.h"
#include "scanner/engine/worker_launcher.h"

namespace korvane {
namespace {

const char* kScanUsage =
    "usage: korvane-cli scan FIRST LAST [--speed 0-100] [--thread-rate N] [--filter active|inactive|all]\n"
    "                        [--xlsx FILE] [--csv FILE] [--json] [--vendor]\n"
    "                        [--sweep [--rate N] [--timeout MS] [--find-all | --arp | --tcp] [--tcp-ports LIST]]\n"
    "       korvane-cli scan RANGE [options as above]\n"
    "  FIRST LAST       the range: every address whose four parts each lie between the\n"
    "                   same parts of FIRST and LAST (at most 32768 addresses)\n"
    "  RANGE            a CIDR block (10.0.1.0/24: without its network and broadcast\n"
    "                   addresses up to /30) or a dash range (10.0.1.1-254,\n"
    "                   10.0.1.250-10.0.2.5), every address from the first to the last\n"
    "                   (at most 32768)\n"
    "  --speed S        scan speed 0-100: the pause after each address is 100 - S ms (default 90)\n"
    "  --thread-rate N  pause count given to each worker, 0-1000 (default 350)\n"
    "  --filter F       rows to print: active (replies), inactive (no reply) or all (default)\n"
    "  --xlsx FILE      also write the whole result as a spreadsheet (.xlsx)\n"
    "  --csv FILE       also write the whole result as comma-separated text\n"
    "  --json           print the rows as JSON objects, one a line, then a summary object\n"
    "  --vendor         add a Vendor column (the MAC's vendor, from ieee-data) to the lines\n"
    "  --sweep          fast sweep: one ICMP socket with every address in flight, no workers;\n"
    "                   one retry per address; once echoes answer, the wait follows their\n"
    "                   round trips (at least 100 ms, at most --timeout)\n"
    "  --rate N         echoes per second of --sweep, 1-100000 (default 1000); ARP requests\n"
    "                   and TCP connects share it\n"
    "  --timeout MS     wait this long for each echo of --sweep, 1-60000, always (default:\n"
    "                   adaptive, at most 1000)\n"
    "  --find-all       --arp and --tcp: also find hosts that ignore ping\n"
    "  --arp            --sweep: ask addresses on the link that did not answer by ARP (with\n"
    "                   cap_net_raw), else read the kernel's neighbour table\n"
    "  --tcp            --sweep: try TCP connects to addresses behind a router that did not\n"
    "                   answer; a connection or a refusal means the host is there\n"
    "  --tcp-ports LIST ports for --tcp, comma-separated (default 443,80,22,445,3389)\n"
    "  --stall-report   print the longest event-loop stall of the scan on standard error\n"
    "  --plain          no progress line on standard error (there is none unless it is a\n"
    "                   terminal and TERM is set and not dumb)\n"
    "  -h, --help       print this help and exit\n"
    "Prints the result as comma-separated lines when the scan completes. Ctrl+C stops\n"
    "handing out addresses and prints what came in once every report is in, at most\n"
    "15 seconds later; a second Ctrl+C quits at once.\n"
    "Exit status: 0 the scan completed; 1 an export failed, or the scan could not run\n"
    "(worker, report socket); 2 usage error or a range without addresses; 130 stopped\n"
    "by Ctrl+C (after the first, the result is printed); 143 ended by SIGTERM.\n";

constexpr int kCompleted = 0;
constexpr int kFailure = 1;  // an export failed, or the scan could not run
constexpr int kUsageError = 2;
constexpr long kMaxSweepRate = 100000;  // echoes per second
constexpr int kInterrupted = 130;  // 128 + SIGINT
constexpr int kTerminated = 143;   // 128 + SIGTERM

// ---------------------------------------------------------------------------------------
// Parse

// What the command line asks for.
struct ScanCommand {
  bool Help = false;
  QString First, Last;  // FIRST LAST, or First alone: RANGE
  int Speed = 100 - ScanOptions{}.ScanDelay;
  int ThreadRate = ScanOptions{}.ThreadRate;
  ScanFilter Filter = ScanFilter::All;
  bool StallReport = false;
  bool Plain = false;   // no progress line, no escape sequences
  bool Json = false;    // JSON Lines instead of comma-separated lines
  bool Vendor = false;  // a Vendor column after the six
  bool Sweep = false;   // the sweep engine instead of workers
  int Rate = ScanOptions{}.SweepRate;  // echoes per second of the sweep
  int TimeoutMs = 0;                   // 0: adaptive
  bool Arp = false, Tcp = false;       // the sweep's second look
  std::vector<std::uint16_t> TcpPorts = ScanOptions{}.SweepTcpPorts;
  QString XlsxPath, CsvPath;
};

// The options korvane-cli scan knows, for QCommandLineParser.
struct ScanOptionSet {
  QCommandLineOption Help{{"h", "help"}};
  QCommandLineOption Speed{"speed", {}, "S"};
  QCommandLineOption ThreadRate{"thread-rate", {}, "N"};
  QCommandLineOption Filter{"filter", {}, "F"};
  QCommandLineOption Xlsx{"xlsx", {}, "FILE"};
  QCommandLineOption Csv{"csv", {}, "FILE"};
  QCommandLineOption StallReport{"stall-report"};
  QCommandLineOption Plain{"plain"};
  QCommandLineOption Json{"json"};
  QCommandLineOption Vendor{"vendor"};
  QCommandLineOption Sweep{"sweep"};
  QCommandLineOption Rate{"rate", {}, "N"};
  QCommandLineOption Timeout{"timeout", {}, "MS"};
  QCommandLineOption FindAll{"find-all"};
  QCommandLineOption Arp{"arp"};
  QCommandLineOption Tcp{"tcp"};
  QCommandLineOption TcpPorts{"tcp-ports", {}, "LIST"};

  void AddTo(QCommandLineParser& parser) const {
    parser.addOptions({Help, Speed, ThreadRate, Filter, Xlsx, Csv, StallReport, Plain, Json, Vendor, Sweep, Rate,
                       Timeout, FindAll, Arp, Tcp, TcpPorts});
  }
  bool TakesValue(const QString& name) const {
    for (const QCommandLineOption* o : {&Speed, &ThreadRate, &Filter, &Xlsx, &Csv, &Rate, &Timeout, &TcpPorts})
      if (o->names().contains(name)) return true;
    return false;
  }
};

std::string OptionText(const QString& name) {
  return (name.size() == 1 ? "-" : "--") + name.toStdString();
}

// Why QCommandLineParser refused `args`, in this command's words.
std::string ParseProblem(const QCommandLineParser& parser, const ScanOptionSet& options, const QStringList& args) {
  if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
    return "unknown option " + OptionText(unknown.first());
  for (const QString& a : args) {
    const QString name = a.mid(2).section('=', 0, 0);
    if (a.startsWith("--") && a.contains('=') && !options.TakesValue(name))
      return "option " + OptionText(name) + " takes no value";
  }
  // What is left: a value option at the very end, with nothing after it.
  return "option " + args.last().toStdString() + " needs a value";
}

// Every value given for `option` (the last one counts), read by `read`.
template <class T, class Read>
Status ReadValues(const QCommandLineParser& parser, const QCommandLineOption& option, T& target,
                  const std::string& problem, Read read) {
  for (const QString& value : parser.values(option)) {
    const std::optional<T> got = read(value);
    if (!got) return Fail(problem);
    target = *got;
  }
  return Ok();
}

std::optional<ScanFilter> FilterNamed(const QString& name) {
  if (name == "active") return ScanFilter::Active;
  if (name == "inactive") return ScanFilter::Inactive;
  if (name == "all") return ScanFilter::All;
  return std::nullopt;
}

std::optional<QString> FileName(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  return value;
}

Status ReadOptionValues(const QCommandLineParser& parser, const ScanOptionSet& o, ScanCommand& command) {
  const auto number = [](long low, long high) {
    return [low, high](const QString& v) -> std::optional<int> {
      const std::optional<long> n = WholeNumber(v, low, high);
      return n ? std::optional<int>(static_cast<int>(*n)) : std::nullopt;
    };
  };
  for (Status read : {
           ReadValues(parser, o.Speed, command.Speed, "--speed takes a whole number from 0 to 100",
                      number(MinScanSpeed, MaxScanSpeed)),
           ReadValues(parser, o.ThreadRate, command.ThreadRate, "--thread-rate takes a whole number from 0 to 1000",
                      number(MinThreadRate, MaxThreadRate)),
           ReadValues(parser, o.Rate, command.Rate, "--rate takes a whole number from 1 to 100000",
                      number(1, kMaxSweepRate)),
           ReadValues(parser, o.Timeout, command.TimeoutMs, "--timeout takes a whole number of ms from 1 to 60000",
                      number(1, 60000)),
           ReadValues(parser, o.TcpPorts, command.TcpPorts,
                      "--tcp-ports takes 1 to 16 ports from 1 to 65535, comma-separated (443,80,22)",
                      [](const QString& v) -> std::optional<std::vector<std::uint16_t>> {
                        auto ports = ParseTcpPorts(v.toStdString());
                        return ports ? std::optional(ports.value()) : std::nullopt;
                      }),
           ReadValues(parser, o.Filter, command.Filter, "--filter takes active, inactive or all", FilterNamed),
           ReadValues(parser, o.Xlsx, command.XlsxPath, "--xlsx needs a file name", FileName),
           ReadValues(parser, o.Csv, command.CsvPath, "--csv needs a file name", FileName)})
    if (!read) return read;
  return Ok();
}

// The arguments after "scan"; a failure is a usage error.
Result<ScanCommand> ParseScanCommand(const QStringList& args) {
  QCommandLineParser parser;
  const ScanOptionSet options;
  options.AddTo(parser);
  // The parser takes the program's name first.
  if (!parser.parse(QStringList{QStringLiteral("scan")} + args)) return Fail(ParseProblem(parser, options, args));
  ScanCommand command;
  if (parser.isSet(options.Help)) {
    command.Help = true;
    return command;
  }
  if (Status read = ReadOptionValues(parser, options, command); !read) return Fail(read.error());
  // Both would be written, the second over the first, and only one kept.
  if (!command.XlsxPath.isEmpty() && !command.CsvPath.isEmpty()) {
    const std::string xlsx = ReplacedFileOf(QFile::encodeName(command.XlsxPath).toStdString());
    if (xlsx == ReplacedFileOf(QFile::encodeName(command.CsvPath).toStdString()))
      return Fail("--xlsx and --csv name the same file (" + xlsx + "); give each export a file of its own");
  }
  command.StallReport = parser.isSet(options.StallReport);
  command.Plain = parser.isSet(options.Plain);
  command.Json = parser.isSet(options.Json);
  command.Vendor = parser.isSet(options.Vendor);
  command.Sweep = parser.isSet(options.Sweep);
  if (parser.isSet(options.Rate) && !command.Sweep) return Fail("--rate is for --sweep");
  command.Arp = parser.isSet(options.Arp) || parser.isSet(options.FindAll);
  command.Tcp = parser.isSet(options.Tcp) || parser.isSet(options.FindAll);
  for (const QCommandLineOption* o : {&options.Timeout, &options.FindAll, &options.Arp, &options.Tcp, &options.TcpPorts})
    if (parser.isSet(*o) && !command.Sweep) return Fail("--" + o->names().first().toStdString() + " is for --sweep");
  if (parser.isSet(options.TcpPorts) && !command.Tcp) return Fail("--tcp-ports is for --tcp (or --find-all)");
  const QStringList range = parser.positionalArguments();
  // One argument is a range of its own only when written as one; a lone address is a
  // FIRST without its LAST.
  const bool oneRange = range.size() == 1 && LooksLikeRangeArgument(range[0].toStdString());
  if (range.size() != 2 && !oneRange) return Fail("FIRST and LAST addresses, or one RANGE, are needed");
  command.First = range[0];
  if (range.size() == 2) command.Last = range[1];
  return command;
}

// ---------------------------------------------------------------------------------------
// Build

// The progress line on standard error, only on a terminal: "N left, N alive, N dead".
class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}

  void Update(const ScanCounts& counts) {
    counts_ = counts;
    Draw();
  }
  void Draw() {
    if (!enabled_ || !active_) return;
    char line[96];
    std::snprintf(line, sizeof line, "%d left, %d alive, %d dead", counts_.Remaining, counts_.Alive, counts_.Dead);
    if (shown_ && line == shownLine_) return;
    std::fprintf(stderr, "\r\033[K%s", line);
    std::fflush(stderr);
    shownLine_ = line;
    shown_ = true;
  }
  void Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }
  // Messages go between the lines; drawn only while the scan runs.
  void Say(const std::string& text) {
    Clear();
    std::fprintf(stderr, "korvane-cli scan: %s\n", text.c_str());
  }
  void SetActive(bool active) {
    active_ = active;
    if (!active) Clear();
  }

 private:
  bool enabled_;
  bool active_ = false;
  bool shown_ = false;
  ScanCounts counts_;
  std::string shownLine_;
};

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
  void Print() const {
    std::fprintf(stderr,
                 "korvane-cli scan: longest event-loop stall: %.1f ms; longest work between two "
                 "turns of the event loop: %.1f ms of CPU\n",
                 static_cast<double>(longest_) / 1e6, static_cast<double>(longestCpu_) / 1e6);
  }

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

ScanOptions OptionsOf(const ScanCommand& command) {
  ScanOptions options;
  options.ScanDelay = 100 - command.Speed;
  options.ThreadRate = command.ThreadRate;
  options.FastSweep = command.Sweep;
  options.SweepRate = command.Rate;
  options.SweepTimeoutMs = command.TimeoutMs;
  options.SweepArp = command.Arp;
  options.SweepTcp = command.Tcp;
  options.SweepTcpPorts = command.TcpPorts;
  return options;
}

ScanSessionConfig SessionConfig() {
  // The saved group list belongs to the window; a scan from the command line leaves it
  // alone. The completion is the window's: MAC addresses from the neighbour table and
  // the local interface before the result is taken. The worker's folder is chosen when
  // it is installed.
  return {};
}

// What the result does not show by itself, on standard error.
void TellLostAndIgnored(const ScanCounts& counts) {
  if (counts.Lost > 0)
    std::fprintf(stderr, "korvane-cli scan: %d row%s marked Lost: the worker ended or ran out of time before reporting\n",
                 counts.Lost, counts.Lost == 1 ? "" : "s");
  if (counts.Ignored > 0)
    std::fprintf(stderr, "korvane-cli scan: %d report%s ignored: not for a scanned row, or for a row already answered\n",
                 counts.Ignored, counts.Ignored == 1 ? "" : "s");
}

void PrintResult(const ScanTable& snapshot, const ScanCommand& command, double elapsedSeconds) {
  const FilteredTable rows = FilterSnapshot(snapshot, command.Filter);
  std::string out;
  if (command.Json) {
    for (int k = 0; k < rows.Kept; ++k) {
      const ScanRecord& row = rows.Table[static_cast<std::size_t>(k)];
      out += ScanRowJsonLine(k + 1, row, SystemMacVendor(row.MacAddress));
      out += '\n';
    }
    out += ScanSummaryJsonLine(snapshot, elapsedSeconds);
    out += '\n';
  } else {
    out = TextExportHeader;
    if (command.Vendor) out += ",Vendor";
    out += '\n';
    for (int k = 0; k < rows.Kept; ++k) {
      const ScanRecord& row = rows.Table[static_cast<std::size_t>(k)];
      out += TextExportLine(k + 1, row);
      if (command.Vendor) out += "," + CsvField(SystemMacVendor(row.MacAddress));
      out += '\n';
    }
  }
  WriteOut(out);
}

// korvane-cli scan: one scan session, its events shown on the terminal.
class TerminalScan {
 public:
  // `addresses`: the addresses of a RANGE argument; empty for FIRST LAST.
  TerminalScan(const ScanCommand& command, std::vector<std::string> addresses,
               bool progressLine)
      : command_(command),
        addresses_(std::move(addresses)),
        progress_(progressLine),
        options_(OptionsOf(command)),
        session_(launcher_, process_, options_, SessionConfig()) {
    // A worker's late failure text must not land on the terminal after this command ended.
    launcher_.SetWorkerErrors(ChildStream::DevNull());
    launcher_.SetIcmpCheck(ChildIcmpUnavailableReason);
    QObject::connect(&session_, &ScanSession::ProgressChanged, [this](const ScanCounts& counts) {
      counts_ = counts;
      progress_.Update(counts);
    });
    QObject::connect(&session_, &ScanSession::Problem,
                     [this](ScanProblem, const std::string& text) { progress_.Say(text); });
    QObject::connect(&session_, &ScanSession::PhaseChanged, [this](ScanPhase phase) { PhaseChanged(phase); });
  }

  int Run();

 private:
  Status Open();
  void Start();
  void OnSignal(int signal);
  void Finish();
  bool WriteExports(const ScanTable& snapshot);
  void Quit(int exitCode);
  void PhaseChanged(ScanPhase phase);

  const ScanCommand& command_;
  std::vector<std::string> addresses_;
  ProgressLine progress_;
  ProcessState process_;
  ScanOptions options_;
  ProcessWorkerLauncher launcher_;
  ScanSession session_;
  SignalPipe signals_;
  StallMeter stalls_;
  QElapsedTimer clock_;  // from the start of the scan
  int exitCode_ = kFailure;
  ScanCounts counts_;  // the latest counters of this scan
  bool running_ = false;      // from the start of the dispatch to the completion
  bool interrupted_ = false;  // the first Ctrl+C stopped the scan
};

// ---------------------------------------------------------------------------------------
// Run

// The signals, and for a worker scan the worker and the report socket; a failure ends
// the command with 1.
Status TerminalScan::Open() {
  // Signals first: a stop that comes while the report socket is open must still remove it.
  if (Status pipe = signals_.Install(); !pipe) return pipe;
  QObject::connect(&signals_, &SignalPipe::signalled, [this](int signal) { OnSignal(signal); });
  // The sweep sends from this process: no worker to install, no reports to receive.
  if (command_.Sweep) return Ok();
  // The worker this program carries, put where the scanner starts it from.
  if (Status installed = session_.InstallWorker(); !installed)
    return Fail("the scan worker could not be installed: " + installed.error());
  if (Status hooked = session_.HookReports(); !hooked)
    return Fail("cannot receive worker reports: " + hooked.error());
  return Ok();
}

int TerminalScan::Run() {
  if (Status opened = Open(); !opened) {
    std::fprintf(stderr, "korvane-cli scan: %s\n", opened.error().c_str());
    return kFailure;
  }
  QTimer::singleShot(0, [this] { Start(); });
  QCoreApplication::exec();
  progress_.SetActive(false);
  stalls_.Stop();
  if (command_.StallReport) stalls_.Print();
  session_.Close();
  return exitCode_;
}

void TerminalScan::Start() {
  clock_.start();
  progress_.SetActive(true);
  if (command_.StallReport) stalls_.Start();
  const StartOutcome started = addresses_.empty()
                                   ? session_.StartScan(command_.First.toStdString(), command_.Last.toStdString())
                                   : session_.StartScanAddresses(std::move(addresses_));
  switch (started) {
    case StartOutcome::Rejected:
      return Quit(kUsageError);
    case StartOutcome::NoAddress:
      progress_.Say(std::string(NoAddressStatus));
      return Quit(kUsageError);
    case StartOutcome::Failed:
      return Quit(kFailure);
    default:
      if (const std::string notice = session_.SweepNotice(); !notice.empty())
        std::fprintf(stderr, "korvane-cli scan: %s\n", notice.c_str());
      return;
  }
}

// First Ctrl+C: Stop, as the window's Stop button (the result follows after the grace
// period). A second one, or SIGTERM: quit now without a result.
void TerminalScan::OnSignal(int signal) {
  if (signal == SIGINT && !interrupted_ && running_) {
    interrupted_ = true;
    session_.StopScan();
    progress_.Say("stopping: reports still coming in are waited for up to 15 s (Ctrl+C again quits now)");
    progress_.Draw();
    return;
  }
  session_.StopScan();  // ends a dispatch still running
  Quit(signal == SIGTERM ? kTerminated : kInterrupted);
}

void TerminalScan::PhaseChanged(ScanPhase phase) {
  running_ = phase == ScanPhase::Dispatching || phase == ScanPhase::Collecting;
  if (phase != ScanPhase::Completed) return;
  progress_.Clear();
  Finish();
}

void TerminalScan::Finish() {
  const ScanTable& snapshot = session_.Snapshot();
  if (snapshot.size() <= 1) return;  // no address: StartScan says so
  stalls_.Stop();
  PrintResult(snapshot, command_, static_cast<double>(clock_.nsecsElapsed()) / 1e9);
  TellLostAndIgnored(counts_);
  Quit(!WriteExports(snapshot) ? kFailure : interrupted_ ? kInterrupted : kCompleted);
}

bool TerminalScan::WriteExports(const ScanTable& snapshot) {
  const auto failed = [](const std::string& error) {
    std::fprintf(stderr, "korvane-cli scan: %s%s\n", std::string(ExportFailMessage).c_str(), error.c_str());
    return false;
  };
  bool written = true;
  if (!command_.XlsxPath.isEmpty()) {
    if (const Status xlsx = WriteScanXlsx(command_.XlsxPath, snapshot, QDateTime::currentDateTime()); !xlsx)
      written = failed(xlsx.error());
  }
  if (!command_.CsvPath.isEmpty()) {
    if (const Result<TextExportOutcome> csv = WriteScanText(command_.CsvPath, snapshot); !csv)
      written = failed(csv.error());
  }
  return written;
}

void TerminalScan::Quit(int exitCode) {
  exitCode_ = exitCode;
  QCoreApplication::exit();
}

int Usage(const std::string& problem) {
  std::fprintf(stderr, "korvane-cli scan: %s\n%s", problem.c_str(), kScanUsage);
  return kUsageError;
}

}  // namespace

int RunScanCommand(const QStringList& args) {
  const Result<ScanCommand> command = ParseScanCommand(args);
  if (!command) return Usage(command.error());
  if (command->Help) {
    WriteOut(kScanUsage);
    return 0;
  }
  std::vector<std::string> addresses;
  if (command->Last.isEmpty()) {
    // A RANGE is refused before anything is installed or opened.
    const Result<IpRange> span = ParseRangeArgument(command->First.toStdString());
    if (!span) {
      std::fprintf(stderr, "korvane-cli scan: %s\n", span.error().c_str());
      return kUsageError;
    }
    addresses = SpanAddresses(*span);
  }
  TerminalScan scan(*command, std::move(addresses), !command->Plain && IsCapableTerminal(StandardStream::Error));
  return scan.Run();
}

}  // namespace korvane
