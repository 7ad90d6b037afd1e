#pragma once
// Reading the command lines of the korvane-cli subcommands.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "core/result.h"

namespace korvane {

// A whole decimal number within low..high; nullopt for anything else ("+5", "1.5", "").
inline std::optional<long> WholeNumber(const QString& text, long low, long high) {
  bool ok = false;
  const long value = text.toLong(&ok, 10);
  if (!ok || text.startsWith('+') || value < low || value > high) return std::nullopt;
  return value;
}

// What a subcommand's command line asks for: its options, or nullopt for its help.
template <class Options>
using Parsed = Result<std::optional<Options>>;

// Parses the arguments after `command` with the options `parser` knows, and -h / --help.
// True when help was asked for; the failure is the parser's account of the problem.
inline Result<bool> ParseWithHelp(QCommandLineParser& parser, const char* command,
                                  const QStringList& args) {
  parser.addOption({{"h", "help"}, "show this help"});
  if (!parser.parse(QStringList{QString("korvane-cli ") + command} + args))
    return Fail(parser.errorText().toStdString());
  return parser.isSet("help");
}

// How every subcommand ends its command line: a problem is told on standard error with
// the usage (status 2), help goes to standard output (status 0), else `run` gets the
// options and gives the status.
template <class Options, class Run>
int RunParsed(const char* command, const char* usage, const Parsed<Options>& parsed, Run run) {
  if (!parsed) {
    std::fprintf(stderr, "korvane-cli %s: %s\n%s", command, parsed.error().c_str(), usage);
    return 2;
  }
  if (!parsed.value()) {
    std::fputs(usage, stdout);
    return 0;
  }
  return run(*parsed.value());
}

}  // namespace korvane
