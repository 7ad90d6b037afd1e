#pragma once
// korvane-cli report-listen: receives the worker reports for one handle, as a window
// would, and prints each report's text on its own line. For watching a worker by hand.
#include <QStringList>

namespace korvane {

// Runs "report-listen HANDLE" until SIGINT or SIGTERM, then removes the socket. Returns
// 0 after a signal, 1 when the socket cannot be bound, 2 for a usage error.
int RunReportListenCommand(const QStringList& args);

}  // namespace korvane
