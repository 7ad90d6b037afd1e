#pragma once
// korvane-cli ping --json: one object per echo and one for the session, each on a line.
#include <string>

#include "core/ping_stats.h"
#include "core/rtt_stats.h"
#include "monitor/engine/ping_session.h"

namespace korvane {

// `time` is the moment the echo was counted, ISO 8601 in UTC with milliseconds.
std::string EchoJsonLine(const PingSession::EchoReport& report, const std::string& target,
                         const std::string& time);

// The summary block's counters plus the microsecond figures (min/avg/max/mdev/p95, in ms
// with three decimals; null before the first reply).
std::string SummaryJsonLine(const PingStats& stats, const RttStats& rtt, const std::string& target,
                            const std::string& address);

}  // namespace korvane
