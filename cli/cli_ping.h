#pragma once
// korvane-cli ping: the ping session engine with the terminal as its view.
#include <QStringList>

namespace korvane {

// Runs "ping" with the arguments after the subcommand; returns the exit status
// (0 a reply came, 1 none did, 2 usage error).
int RunPingCommand(const QStringList& args);

}  // namespace korvane
