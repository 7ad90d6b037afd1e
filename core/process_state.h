#pragma once
// State the two windows share within one process. Passed to the objects that use it.
#include <string>

namespace korvane {

struct ProcessState {
  std::string ReportMode;       // "Ping" or "Scan": the last start decides how a worker report applies
  std::string SessionHostText;  // last line of the statistics panel (typed host name, or a report)
  bool ConsoleStopRequested = false;  // every console run stops reading when this is set
};

}  // namespace korvane
