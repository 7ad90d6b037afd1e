#pragma once
// State the two windows share within one process. Passed to the objects that use it.
#include <string>

namespace korvane {

// Which window started last. Reports no longer go by it: each applies as the window
// whose socket received it (OnWorkerReport), so a ping cannot take a scan's reports.
enum class ReportMode { None, Ping, Scan };

struct ProcessState {
  korvane::ReportMode ReportMode = ReportMode::None;
  std::string SessionHostText;  // last line of the statistics panel (typed host name, or a report)
  bool ConsoleStopRequested = false;  // every console run stops reading when this is set
};

}  // namespace korvane
