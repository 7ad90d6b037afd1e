/*
 * Formats the ping --json lines with the JsonLine builder: EchoJsonLine writes one object per
 * echo, and SummaryJsonLine writes one for the session. Each chains named Text and Number fields
 * and ends with Finish. Every round-trip figure is held in microseconds and converted to
 * millisecond text by MillisText. An empty optional becomes a JSON null rather than a missing
 * field.
 */
#include "cli/ping_json.h"

#include <optional>

#include "core/echo_status.h"
#include "core/json_text.h"

namespace korvane {
namespace {

// Passes an absent figure through as nullopt, which is how the summary's min/avg/max/mdev/p95 come
// out null before any reply.
std::optional<std::string> Millis(const std::optional<double>& micros) {
  if (!micros) return std::nullopt;
  return MillisText(*micros);
}

}  // namespace

std::string EchoJsonLine(const PingSession::EchoReport& report, const std::string& target,
                         const std::string& time) {
  const EchoOutcome& o = report.Outcome;
  // A failed echo leaves the reply record's last numbers; they belong to no reply here.
  std::optional<double> micros, ttl;
  // Only a replied echo reports rtt_ms and ttl; for any other status both fields are null.
  if (o.Replied()) {
    micros = o.RoundTripMicros;
    ttl = o.Ttl;
  }
  return JsonLine()
      .Text("type", "echo")
      .Number("seq", static_cast<double>(report.Number))
      .Text("time", time)
      .Text("target", target)
      .Text("address", report.Address)
      .Number("bytes", static_cast<double>(report.Bytes))
      .Number("rtt_ms", Millis(micros))
      .Number("ttl", ttl ? std::optional<std::string>(std::to_string(static_cast<int>(*ttl)))
                         : std::nullopt)
      .Number("status", o.Status)
      .Text("text", EchoStatusText(o.Status))
      // The exact ICMP or ICMPv6 error behind the status, which maps several to one.
      .Number("icmp_type", o.Icmp >= 0 ? std::optional<std::string>(std::to_string(o.Icmp / 256)) : std::nullopt)
      .Number("icmp_code", o.Icmp >= 0 ? std::optional<std::string>(std::to_string(o.Icmp % 256)) : std::nullopt)
      .Finish();
}

// The received count and the loss percentage come from PingStats itself, so this line and the text
// summary cannot disagree.
std::string SummaryJsonLine(const PingStats& stats, const RttStats& rtt, const std::string& target,
                            const std::string& address) {
  return JsonLine()
      .Text("type", "summary")
      .Text("target", target)
      .Text("address", address)
      .Number("sent", stats.Sent)
      .Number("received", stats.Received())
      .Number("lost", stats.Lost)
      .Number("loss_percent", LossRateText(stats))
      .Number("min_ms", Millis(rtt.MinMicros()))
      .Number("avg_ms", Millis(rtt.AvgMicros()))
      .Number("max_ms", Millis(rtt.MaxMicros()))
      .Number("mdev_ms", Millis(rtt.MdevMicros()))
      .Number("p95_ms", Millis(rtt.P95Micros()))
      .Finish();
}

}  // namespace korvane
