#pragma once
// Round-trip figures of a session from microsecond samples, beyond the whole-millisecond
// counters of PingStats: min / avg / max, mdev (the spread ping(8) prints, computed the
// same way: sqrt(mean(x^2) - mean(x)^2)) and the 95th percentile.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// Count, sum, smallest and largest of round-trip times in microseconds: what a minimum,
// average and maximum are made from. Every view of a session's echoes (the statistics
// panel, the latency graph) takes them from here, so the same echoes give the same
// figures everywhere.
struct RttTotals {
  std::uint64_t Count = 0;   // replies added
  double SumMicros = 0;      // their times summed, exact up to 2^53 microseconds
  std::uint32_t MinMicros = 0, MaxMicros = 0;  // meaningful once Count > 0

  void Add(std::uint32_t micros);
  // Each is nullopt before the first reply; values in microseconds.
  std::optional<double> Min() const;
  std::optional<double> Avg() const;
  std::optional<double> Max() const;
};

class RttStats {
 public:
  void Add(std::uint32_t micros);
  void Reset();
  std::size_t Count() const { return samples_.size(); }
  double SumMicros() const { return totals_.SumMicros; }
  const RttTotals& Totals() const { return totals_; }

  // Each is nullopt before the first sample; values in microseconds.
  std::optional<double> MinMicros() const;
  std::optional<double> AvgMicros() const;
  std::optional<double> MaxMicros() const;
  std::optional<double> MdevMicros() const;
  // Nearest rank: the smallest sample that at least 95 % of the samples do not exceed,
  // i.e. the ceil(0.95 * n)-th smallest. Always one of the samples.
  std::optional<double> P95Micros() const;

 private:
  std::vector<std::uint32_t> samples_;  // kept for the percentile: 4 bytes an echo
  RttTotals totals_;
  double sumSquares_ = 0;
};

// Microseconds as milliseconds with three decimals ("0.045", "12.300").
std::string MillisText(double micros);
// The whole milliseconds of the figure MillisText shows (its digits before the point):
// 999.6 microseconds show as "1.000", so this is 1, not 0.
std::int64_t WholeMillisShown(double micros);

// "rtt min/avg/max/mdev = a/b/c/d ms", as ping(8) ends; empty before the first sample.
std::string RttSummaryLine(const RttStats& stats);

// The latency graph's statistics line over `echoes` echoes of which `lost` got no reply:
// "min 0.045  avg 0.050  max 0.055  mdev 0.005  p95 0.055 ms   loss 0.00 % (0 of 2)".
// Before the first reply the times read "-".
std::string GraphStatsLine(const RttStats& stats, std::size_t echoes, std::size_t lost);

}  // namespace korvane
