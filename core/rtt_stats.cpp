#include "core/rtt_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/number_text.h"

namespace korvane {

void RttStats::Add(std::uint32_t micros) {
  if (samples_.empty() || micros < min_) min_ = micros;
  if (samples_.empty() || micros > max_) max_ = micros;
  samples_.push_back(micros);
  const double x = micros;
  sum_ += x;
  sumSquares_ += x * x;
}

void RttStats::Reset() { *this = RttStats(); }

std::optional<double> RttStats::MinMicros() const {
  if (samples_.empty()) return std::nullopt;
  return min_;
}

std::optional<double> RttStats::MaxMicros() const {
  if (samples_.empty()) return std::nullopt;
  return max_;
}

std::optional<double> RttStats::AvgMicros() const {
  if (samples_.empty()) return std::nullopt;
  return sum_ / static_cast<double>(samples_.size());
}

std::optional<double> RttStats::MdevMicros() const {
  if (samples_.empty()) return std::nullopt;
  const double n = static_cast<double>(samples_.size());
  const double mean = sum_ / n;
  // Rounding can make the difference a hair below zero when every sample is equal.
  return std::sqrt(std::max(0.0, sumSquares_ / n - mean * mean));
}

std::optional<double> RttStats::P95Micros() const {
  if (samples_.empty()) return std::nullopt;
  std::vector<std::uint32_t> sorted = samples_;
  // ceil(0.95 n) in whole numbers, so no floating rounding picks the wrong rank.
  const std::size_t rank = (samples_.size() * 95 + 99) / 100;
  auto nth = sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  std::nth_element(sorted.begin(), nth, sorted.end());
  return *nth;
}

std::string MillisText(double micros) {
  return FixedText(micros / 1000.0, 3);
}

std::string RttSummaryLine(const RttStats& stats) {
  if (stats.Count() == 0) return {};
  return "rtt min/avg/max/mdev = " + MillisText(*stats.MinMicros()) + "/" +
         MillisText(*stats.AvgMicros()) + "/" + MillisText(*stats.MaxMicros()) + "/" +
         MillisText(*stats.MdevMicros()) + " ms";
}

}  // namespace korvane

namespace korvane {

std::string GraphStatsLine(const RttStats& stats, std::size_t echoes, std::size_t lost) {
  auto figure = [](const std::optional<double>& micros) { return micros ? MillisText(*micros) : std::string("-"); };
  std::string line = "min " + figure(stats.MinMicros()) + "  avg " + figure(stats.AvgMicros()) + "  max " +
                     figure(stats.MaxMicros()) + "  mdev " + figure(stats.MdevMicros()) + "  p95 " +
                     figure(stats.P95Micros()) + " ms   loss ";
  const std::string percent =
      FixedText(echoes ? 100.0 * static_cast<double>(lost) / static_cast<double>(echoes) : 0.0, 2);
  return line + percent + " % (" + std::to_string(lost) + " of " + std::to_string(echoes) + ")";
}

}  // namespace korvane
