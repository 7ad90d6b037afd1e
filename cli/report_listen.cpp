/*
 * Implements report-listen. It parses a single handle, binds a ReportReceiver to it, and writes
 * each tagged report's text to standard output until SIGINT or SIGTERM, then unhooks the receiver.
 * RunParsed connects the parser to Listen. SignalPipe turns the signals into a Qt signal that
 * quits the event loop.
 */
#include "cli/report_listen.h"
#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <optional>

#include "cli/standard_output.h"
#include "core/result.h"
#include "platform/process/signal_pipe.h"
#include "scanner/engine/report_receiver.h"

namespace korvane {
namespace {

const char* kUsage = "usage: korvane-cli report-listen HANDLE   (HANDLE: 1 to 2147483647)\n";

// The handle to listen on.
Parsed<std::uint32_t> ParseListenCommand(const QStringList& args) {
  QCommandLineParser parser;
  parser.addPositionalArgument("handle", "the handle a worker reports to");
  Result<bool> help = ParseWithHelp(parser, "report-listen", args);
  if (!help) return Fail(help.error());
  // --help yields an empty optional rather than a failure, so no listener is started.
  if (*help) return std::optional<std::uint32_t>();
  const QStringList words = parser.positionalArguments();
  if (words.size() != 1) return Fail("one HANDLE is needed");
  // Zero is rejected, and the upper bound is the largest signed 32-bit value, so the cast to
  // uint32 below can never wrap.
  auto handle = WholeNumber(words[0], 1, 2147483647);
  if (!handle) return Fail("HANDLE is a whole number from 1 to 2147483647");
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(*handle));
}

void PrintReport(const WorkerReport& report) {
  // A report whose dwData differs from WorkerReportTag is dropped without any output.
  if (report.dwData != WorkerReportTag) return;
  const std::string text = ReportText(report);
  WriteOutLine(text);
}

// Receives until SIGINT or SIGTERM; the signal only stops the event loop, so the socket
// is removed by ordinary code.
int Listen(std::uint32_t handle) {
  SignalPipe stopSignals;
  // A failed install returns 1 before any socket is bound, so there is nothing to clean up.
  if (Status installed = stopSignals.Install(); !installed) {
    std::fprintf(stderr, "korvane-cli report-listen: %s\n", installed.error().c_str());
    return 1;
  }
  ReportReceiver receiver;
  if (const Status hooked = receiver.HookReportWindow(handle); !hooked) {
    std::fprintf(stderr, "korvane-cli report-listen: %s\n", hooked.error().c_str());
    return 1;
  }
  QObject::connect(&receiver, &ReportReceiver::ReportReceived, &PrintReport);
  QObject::connect(&stopSignals, &SignalPipe::signalled, [] { QCoreApplication::quit(); });
  // The status line goes to standard error so that standard output holds nothing but report lines.
  std::fprintf(stderr, "korvane-cli report-listen: receiving on %s\n", receiver.SocketPath().c_str());
  QCoreApplication::exec();  // a signal that came already waits in the pipe
  // Runs only after the event loop has returned, which is what removes the socket on SIGINT or
  // SIGTERM.
  receiver.UnhookReportWindow();
  return 0;
}

}  // namespace

int RunReportListenCommand(const QStringList& args) {
  return RunParsed("report-listen", kUsage, ParseListenCommand(args), Listen);
}

}  // namespace korvane
