#pragma once
// The session's figures in the Prometheus text exposition format, for a file that
// node_exporter's textfile collector reads.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// A label value with backslash, double quote and line feed escaped as the format wants.
std::string PrometheusLabelValue(std::string_view text);

// The replies' round trips in the histogram's buckets: upper bounds from 100 µs to 5 s.
class RttHistogram {
 public:
  static constexpr std::array<std::uint32_t, 15> BoundsMicros = {
      100, 250, 500, 1'000, 2'500, 5'000, 10'000, 25'000, 50'000, 100'000, 250'000, 500'000, 1'000'000, 2'500'000,
      5'000'000};

  void Add(std::uint32_t micros);
  // Replies at or below BoundsMicros[i] (cumulative, as the format wants).
  std::uint64_t AtMost(std::size_t bound) const { return cumulative_[bound]; }
  std::uint64_t Count() const { return count_; }
  std::uint64_t SumMicros() const { return sumMicros_; }

 private:
  std::array<std::uint64_t, BoundsMicros.size()> cumulative_{};
  std::uint64_t count_ = 0;
  std::uint64_t sumMicros_ = 0;
};

// What the last counted echo left.
struct LastEcho {
  bool Replied = false;
  std::uint32_t Micros = 0;  // Replied: the round trip
  std::int32_t Ttl = 0;      // Replied: the reply's time-to-live
};

// Every series carries target="<target>":
//   korvane_target_up (gauge): 1 when the last echo was answered, 0 when not; absent
//     before the first echo;
//   korvane_ping_sent_total (counter): echoes sent;
//   korvane_ping_rtt_seconds (histogram): the replies' round trips; its _count is the
//     replies received, so loss is 1 - _count / sent;
//   korvane_ping_last_rtt_seconds, korvane_ping_last_ttl (gauges): the last echo's
//     round trip and TTL, present only while the last echo was answered, so a lost
//     target never shows a stale time.
// Seconds from whole microseconds, exact, with six decimals; no locale changes them.
std::string PingMetricsText(const std::string& target, std::int64_t sent, const RttHistogram& rtt,
                            const std::optional<LastEcho>& last);

}  // namespace korvane
