#pragma once
// Reading the command lines of the korvane-cli subcommands.
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>

#include "cli/standard_output.h"
#include "core/result.h"

namespace korvane {

// A whole decimal number within low..high; nullopt for anything else ("+5", "1.5", "").
inline std::optional<long> WholeNumber(const QString& text, long low, long high) {
  bool ok = false;
  const long value = text.toLong(&ok, 10);
  if (!ok || text.startsWith('+') || value < low || value > high) return std::nullopt;
  return value;
}

// The parser's account of a command line it refused, but an unknown option named as the
// user typed it ("--bogus", not Qt's "bogus").
inline std::string ParserProblem(const QCommandLineParser& parser, const QStringList& args) {
  const QStringList unknown = parser.unknownOptionNames();
  if (unknown.isEmpty()) return parser.errorText().toStdString();
  for (const QString& arg : args) {
    QString name = arg;
    while (name.startsWith('-')) name.remove(0, 1);
    name = name.section('=', 0, 0);
    if (arg.startsWith('-') && name == unknown.first())
      return "unknown option '" + arg.section('=', 0, 0).toStdString() + "'";
  }
  return "unknown option '" + unknown.first().toStdString() + "'";
}

// What a subcommand's command line asks for: its options, or nullopt for its help.
template <class Options>
using Parsed = Result<std::optional<Options>>;

// Parses the arguments after `command` with the options `parser` knows, and -h / --help.
// True when help was asked for; the failure is the parser's account of the problem.
inline Result<bool> ParseWithHelp(QCommandLineParser& parser, const char* command,
                                  const QStringList& args) {
  parser.addOption({{"h", "help"}, "show this help"});
  if (!parser.parse(QStringList{QString("korvane-cli ") + command} + args)) return Fail(ParserProblem(parser, args));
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
    WriteOut(usage);
    return 0;
  }
  return run(*parsed.value());
}

}  // namespace korvane
