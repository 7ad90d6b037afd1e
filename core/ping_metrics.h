#pragma once
// The session's figures in the Prometheus text exposition format, for a file that
// node_exporter's textfile collector reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ping_stats.h"
#include "core/rtt_stats.h"

namespace korvane {

// A label value with backslash, double quote and line feed escaped as the format wants.
std::string PrometheusLabelValue(std::string_view text);

// Every series carries target="<target>":
//   korvane_ping_sent_total, korvane_ping_received_total (counters);
//   korvane_ping_rtt_seconds (gauge): the last reply's time; absent before the first;
//   korvane_ping_session_rtt_seconds (summary): nearest-rank 0.95 quantile (NaN before
//   the first reply), _sum and _count of the replies' times.
// Times from microseconds, in seconds with six decimals.
std::string PingMetricsText(const std::string& target, const PingStats& stats, const RttStats& rtt,
                            std::optional<std::uint32_t> lastMicros);

}  // namespace korvane
