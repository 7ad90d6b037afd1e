#pragma once
// A report directory of this process's own when the usual one cannot be used: another
// user may create /tmp/korvane-<uid> first (or make it something else), and must not
// thereby stop this user's scans. The workers learn the directory from their
// environment, since their command line is a fixed format. Plain POSIX.
#include <string>

#include "core/result.h"

namespace korvane {

// The environment variable that names the report directory, for this process and the
// workers it starts (they inherit it); ReportDirectory() prefers it when it is absolute.
inline constexpr const char* ReportDirectoryVariable = "KORVANE_REPORT_DIR";

// Makes a new private directory with mkdtemp ("/tmp/korvane-<uid>-XXXXXX", mode 0700)
// and names it in ReportDirectoryVariable of this process, so workers started from now
// on send their reports there. Returns its path.
Result<std::string> UsePrivateReportDirectory();

}  // namespace korvane
