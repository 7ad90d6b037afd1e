#pragma once
// korvane-cli scan: the scan controller with the terminal as its view.
#include <QStringList>

namespace korvane {

// Runs "scan" with the arguments after the subcommand; returns the exit status:
// 0 the scan completed, 1 it could not run (no report socket, a worker that cannot be
// started), 2 usage error or a rejected range, 130 stopped by Ctrl+C (the result so far
// is printed after the grace period).
int RunScanCommand(const QStringList& args);

}  // namespace korvane
