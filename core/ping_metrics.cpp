#include "core/ping_metrics.h"

#include <cstdio>

namespace korvane {
namespace {

std::string Seconds(double micros) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.6f", micros / 1e6);
  return buf;
}

std::string Whole(double count) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.0f", count);
  return buf;
}

// "# HELP" and "# TYPE" lines of one metric family.
std::string Family(const char* name, const char* type, const char* help) {
  return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

}  // namespace

std::string PrometheusLabelValue(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string PingMetricsText(const std::string& target, const PingStats& stats, const RttStats& rtt,
                            std::optional<std::uint32_t> lastMicros) {
  const std::string label = "{target=\"" + PrometheusLabelValue(target) + "\"}";
  const std::string quantile =
      "{target=\"" + PrometheusLabelValue(target) + "\",quantile=\"0.95\"}";
  const std::optional<double> p95 = rtt.P95Micros();
  std::string text;
  text += Family("korvane_ping_sent_total", "counter", "Echoes sent in this session.");
  text += "korvane_ping_sent_total" + label + " " + Whole(stats.Sent) + "\n";
  text += Family("korvane_ping_received_total", "counter", "Replies received in this session.");
  text += "korvane_ping_received_total" + label + " " + Whole(stats.Received()) + "\n";
  text += Family("korvane_ping_rtt_seconds", "gauge", "Round-trip time of the last reply.");
  if (lastMicros) text += "korvane_ping_rtt_seconds" + label + " " + Seconds(*lastMicros) + "\n";
  text += Family("korvane_ping_session_rtt_seconds", "summary",
                 "Round-trip times of the replies in this session.");
  text += "korvane_ping_session_rtt_seconds" + quantile + " " + (p95 ? Seconds(*p95) : "NaN") + "\n";
  text += "korvane_ping_session_rtt_seconds_sum" + label + " " + Seconds(rtt.SumMicros()) + "\n";
  text += "korvane_ping_session_rtt_seconds_count" + label + " " +
          Whole(static_cast<double>(rtt.Count())) + "\n";
  return text;
}

}  // namespace korvane
