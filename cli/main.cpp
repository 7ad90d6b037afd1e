// korvane-cli: the headless front end. Reads the options that come before the
// subcommand and hands everything after it to the subcommand, which parses its own.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_ping.h"
#include "cli/cli_scan.h"
#include "cli/report_listen.h"
#include "cli/standard_output.h"
#include "core/product.h"
#include "platform/net/start_privileges.h"
#include "platform/process/terminal.h"

namespace {

// The same text goes to standard output for --help and to standard error after a usage error, so
// it must read correctly in both places.
const char* kUsage =
    "usage: korvane-cli ping TARGET [-c COUNT] [-i INTERVAL_MS] [-s PAYLOAD_BYTES] [-W TIMEOUT_MS]\n"
    "                        [--log FILE [--log-mode all|timeouts|successes]] [--rotate A,B,C,D]\n"
    "                        [--json] [-q] [--metrics FILE]\n"
    "       korvane-cli scan FIRST LAST [--speed 0-100] [--thread-rate N] [--filter active|inactive|all]\n"
    "                        [--xlsx FILE] [--csv FILE] [--json] [--vendor] [--sweep [--rate N]]\n"
    "                        [--plain] [--stall-report]\n"
    "       korvane-cli scan RANGE [the same options]   (10.0.1.0/24, 10.0.1.1-254)\n"
    "       korvane-cli report-listen HANDLE\n"
    "       korvane-cli COMMAND --help\n"
    "       korvane-cli --help | --version\n";

// One entry per subcommand: `run` receives only the words after the subcommand's name and returns
// the process exit status.
struct Subcommand {
  const char* name;
  int (*run)(const QStringList& args);
};
// Lookup is an exact, case-sensitive match on the first positional word, so adding a subcommand
// only needs an entry here.
const Subcommand kSubcommands[] = {{"ping", korvane::RunPingCommand},
                                   {"scan", korvane::RunScanCommand},
                                   {"report-listen", korvane::RunReportListenCommand}};

// Prints the problem, then the full usage, and returns 2, the exit status every subcommand uses
// for usage errors.
int UsageError(const QString& problem) {
  std::fprintf(stderr, "korvane-cli: %s\n%s", qPrintable(problem), kUsage);
  return 2;
}

int Run(int argc, char** argv) {
  // The application object is created here so it lives while `command.run` runs, since
  // report-listen runs the event loop through it. It is destroyed when Run returns, before
  // FinishOutput.
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  // Everything from the subcommand on is the subcommand's, dashes and all.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  const QCommandLineOption help({"h", "help"}, "show this help");
  const QCommandLineOption version({"V", "version"}, "show the version");
  parser.addOptions({help, version});
  parser.addPositionalArgument("command", "ping, scan or report-listen");
  // The program name is dropped before the words are handed to ParserProblem.
  if (!parser.parse(app.arguments()))
    return UsageError(QString::fromStdString(korvane::ParserProblem(parser, app.arguments().mid(1))));
  if (parser.isSet(help)) {
    korvane::WriteOut(kUsage);
    return 0;
  }
  if (parser.isSet(version)) {
    korvane::WriteOutLine(std::string("korvane-cli ") + korvane::ProductVersion);
    return 0;
  }
  const QStringList words = parser.positionalArguments();
  // A bare "korvane-cli" prints only the usage, with no problem line, and still exits with 2.
  if (words.isEmpty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  for (const Subcommand& command : kSubcommands)
    if (words[0] == command.name) return command.run(words.mid(1));
  return UsageError(QString("unknown command '%1'").arg(words[0]));
}

}  // namespace

int main(int argc, char** argv) {
  korvane::HoldClosedStandardStreams();
  // Before Qt reads anything from the environment.
  if (const korvane::Status dropped = korvane::DropStartPrivileges(); !dropped) {
    std::fprintf(stderr, "korvane-cli: %s\n", dropped.error().c_str());
    // Failing to drop privileges exits with 1 before any argument is read, so even --help fails
    // here.
    return 1;
  }
  return korvane::FinishOutput(Run(argc, argv));
}
