/*
 * Writes one session's figures in the Prometheus text format. RttHistogram adds each reply to
 * every bucket whose bound it does not exceed, so its counts are already cumulative.
 * PingMetricsText writes the HELP and TYPE lines of each family, then its samples, each labelled
 * with the escaped target. Seconds are built from integer microseconds, so no floating-point
 * formatting or locale touches the output.
 */
#include "core/ping_metrics.h"

namespace korvane {
namespace {

// Upper bounds as the "le" label writes them, in the order of RttHistogram::BoundsMicros.
constexpr std::array<std::string_view, RttHistogram::BoundsMicros.size()> kBoundTexts = {
    "0.0001", "0.00025", "0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025",
    "0.05",   "0.1",     "0.25",   "0.5",   "1",      "2.5",   "5"};

// Whole microseconds as seconds with six decimals, made from integers.
std::string Seconds(std::uint64_t micros) {
  // The remainder is padded to six digits. For example, 42 µs gives "000042" and so "0.000042",
  // and 1234567 µs gives "1.234567".
  std::string fraction = std::to_string(micros % 1'000'000);
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(micros / 1'000'000) + "." + fraction;
}

// "# HELP" and "# TYPE" lines of one metric family.
std::string Family(std::string_view name, std::string_view type, std::string_view help) {
  std::string text = "# HELP ";
  text.append(name).append(" ").append(help).append("\n# TYPE ").append(name).append(" ").append(type).append("\n");
  return text;
}

}  // namespace

// A 300 µs reply raises the buckets from 500 µs up to 5 s, but not 100 or 250. A reply over 5 s
// raises no bucket and is counted only in count_, which the "+Inf" bucket reports.
void RttHistogram::Add(std::uint32_t micros) {
  for (std::size_t i = 0; i < BoundsMicros.size(); ++i)
    if (micros <= BoundsMicros[i]) ++cumulative_[i];
  ++count_;
  sumMicros_ += micros;
}

std::string PrometheusLabelValue(std::string_view text) {
  std::string out;
  // Escaping goes character by character, so a backslash added here is never escaped again: a"b
  // becomes a\"b.
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string PingMetricsText(const std::string& target, std::int64_t sent, const RttHistogram& rtt,
                            const std::optional<LastEcho>& last) {
  const std::string value = PrometheusLabelValue(target);
  const std::string label = "{target=\"" + value + "\"}";
  std::string text;
  text += Family("korvane_target_up", "gauge", "Whether the last echo to the target was answered (1) or not (0).");
  // Before the first echo, last is empty, so the family's HELP and TYPE lines appear with no
  // sample.
  if (last) text += "korvane_target_up" + label + (last->Replied ? " 1\n" : " 0\n");
  text += Family("korvane_ping_sent_total", "counter", "Echoes sent in this session.");
  text += "korvane_ping_sent_total" + label + " " + std::to_string(sent) + "\n";
  text += Family("korvane_ping_rtt_seconds", "histogram",
                 "Round-trip times of the replies in this session; the count is the replies received.");
  for (std::size_t i = 0; i < kBoundTexts.size(); ++i) {
    text += "korvane_ping_rtt_seconds_bucket{target=\"" + value + "\",le=\"";
    text.append(kBoundTexts[i]).append("\"} ").append(std::to_string(rtt.AtMost(i))).append("\n");
  }
  // The "+Inf" bucket is the full reply count, which the histogram format requires to equal
  // _count.
  text += "korvane_ping_rtt_seconds_bucket{target=\"" + value + "\",le=\"+Inf\"} " + std::to_string(rtt.Count()) + "\n";
  text += "korvane_ping_rtt_seconds_sum" + label + " " + Seconds(rtt.SumMicros()) + "\n";
  text += "korvane_ping_rtt_seconds_count" + label + " " + std::to_string(rtt.Count()) + "\n";
  text += Family("korvane_ping_last_rtt_seconds", "gauge",
                 "Round-trip time of the last echo; absent while the last echo went unanswered.");
  // The last round trip and TTL are written only while the last echo was answered.
  if (last && last->Replied) text += "korvane_ping_last_rtt_seconds" + label + " " + Seconds(last->Micros) + "\n";
  text += Family("korvane_ping_last_ttl", "gauge",
                 "Time-to-live of the last echo's reply; absent while the last echo went unanswered.");
  if (last && last->Replied) text += "korvane_ping_last_ttl" + label + " " + std::to_string(last->Ttl) + "\n";
  return text;
}

}  // namespace korvane
