#include <QCoreApplication>
#include <cstdio>

#include "cli/cli_ping.h"
#include "cli/cli_scan.h"
#include "cli/report_listen.h"

namespace {
const char* kUsage =
    "usage: korvane-cli ping TARGET [-c COUNT] [-i INTERVAL_MS] [-s PAYLOAD_BYTES] [-W TIMEOUT_MS]\n"
    "       korvane-cli report-listen HANDLE\n"
    "       korvane-cli scan FIRST LAST [--speed 0-100] [--thread-rate N] [--filter active|inactive|all]\n";
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || args[0] == "-h" || args[0] == "--help") {
    std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
    return args.isEmpty() ? 2 : 0;
  }
  if (args[0] == "ping") return korvane::RunPingCommand(args.mid(1));
  if (args[0] == "scan") return korvane::RunScanCommand(args.mid(1));
  if (args[0] == "report-listen") return korvane::RunReportListenCommand(args.mid(1));
  std::fprintf(stderr, "korvane-cli: unknown command '%s'\n%s", qPrintable(args[0]), kUsage);
  return 2;
}
