#pragma once
// Round-trip figures of a session from microsecond samples, beyond the whole-millisecond
// counters of PingStats: min / avg / max, mdev (the spread ping(8) prints, computed the
// same way: sqrt(mean(x^2) - mean(x)^2)) and the 95th percentile.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class RttStats {
 public:
  void Add(std::uint32_t micros);
  void Reset();
  std::size_t Count() const { return samples_.size(); }
  double SumMicros() const { return sum_; }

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
  double sum_ = 0, sumSquares_ = 0;
  std::uint32_t min_ = 0, max_ = 0;
};

// Microseconds as milliseconds with three decimals ("0.045", "12.300").
std::string MillisText(double micros);

// "rtt min/avg/max/mdev = a/b/c/d ms", as ping(8) ends; empty before the first sample.
std::string RttSummaryLine(const RttStats& stats);

// The latency graph's statistics line over `echoes` echoes of which `lost` got no reply:
// "min 0.045  avg 0.050  max 0.055  mdev 0.005  p95 0.055 ms   loss 0.00 % (0 of 2)".
// Before the first reply the times read "-".
std::string GraphStatsLine(const RttStats& stats, std::size_t echoes, std::size_t lost);

}  // namespace korvane
