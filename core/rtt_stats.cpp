/*
 * Accumulates round-trip samples in microseconds and turns them into the figures and lines shown.
 * RttTotals keeps count, sum and extremes. RttStats wraps it and also keeps every sample and the
 * sum of squares, so the spread and the 95th percentile can be derived on demand. Every text goes
 * through MillisText, which keeps the summary line, the graph line and WholeMillisShown in
 * agreement.
 */
#include "core/rtt_stats.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/number_text.h"

namespace korvane {

void RttTotals::Add(std::uint32_t micros) {
  // The Count == 0 test lets the first sample set both extremes, whatever the fields held before.
  if (Count == 0 || micros < MinMicros) MinMicros = micros;
  if (Count == 0 || micros > MaxMicros) MaxMicros = micros;
  ++Count;
  SumMicros += micros;
}

std::optional<double> RttTotals::Min() const {
  if (Count == 0) return std::nullopt;
  return MinMicros;
}

std::optional<double> RttTotals::Max() const {
  if (Count == 0) return std::nullopt;
  return MaxMicros;
}

std::optional<double> RttTotals::Avg() const {
  if (Count == 0) return std::nullopt;
  return SumMicros / static_cast<double>(Count);
}

void RttStats::Add(std::uint32_t micros) {
  totals_.Add(micros);
  samples_.push_back(micros);
  const double x = micros;
  sumSquares_ += x * x;
}

// Assigning a default-constructed object clears samples, totals and the sum of squares in one
// step.
void RttStats::Reset() { *this = RttStats(); }

std::optional<double> RttStats::MinMicros() const { return totals_.Min(); }
std::optional<double> RttStats::MaxMicros() const { return totals_.Max(); }
std::optional<double> RttStats::AvgMicros() const { return totals_.Avg(); }

std::optional<double> RttStats::MdevMicros() const {
  if (samples_.empty()) return std::nullopt;
  const double n = static_cast<double>(samples_.size());
  // Trace with samples 45 and 55: mean 50, sumSquares 5050 / 2 = 2525, minus 2500 leaves 25, root
  // 5 µs.
  const double mean = totals_.SumMicros / n;
  // Rounding can make the difference a hair below zero when every sample is equal.
  return std::sqrt(std::max(0.0, sumSquares_ / n - mean * mean));
}

std::optional<double> RttStats::P95Micros() const {
  if (samples_.empty()) return std::nullopt;
  // Works on a copy, so samples_ keeps arrival order; each call pays for one copy.
  std::vector<std::uint32_t> sorted = samples_;
  // ceil(0.95 n) in whole numbers, so no floating rounding picks the wrong rank.
  const std::size_t rank = (samples_.size() * 95 + 99) / 100;
  // Ranks: n = 1 → 1, n = 20 → 19, n = 21 → (1995 + 99) / 100 = 20. The empty check above keeps
  // rank at least 1.
  auto nth = sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  // Only the element at the rank has to land in place, so a full sort is not needed.
  std::nth_element(sorted.begin(), nth, sorted.end());
  return *nth;
}

std::string MillisText(double micros) {
  return FixedText(micros / 1000.0, 3);
}

std::int64_t WholeMillisShown(double micros) {
  // Read off the figure itself: its rounding to three decimals may carry into the
  // whole milliseconds, and the two must never disagree.
  const std::string shown = MillisText(micros);
  std::int64_t whole = 0;
  // from_chars stops at the '.', so "1.000" yields 1; if parsing fails, whole stays 0.
  std::from_chars(shown.data(), shown.data() + shown.size(), whole);
  return whole;
}

std::string RttSummaryLine(const RttStats& stats) {
  // The dereferences below all need at least one sample.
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
  // With no echoes this shows 0.00 instead of dividing by zero; 1 lost of 3 shows 33.33.
  const std::string percent =
      FixedText(echoes ? 100.0 * static_cast<double>(lost) / static_cast<double>(echoes) : 0.0, 2);
  return line + percent + " % (" + std::to_string(lost) + " of " + std::to_string(echoes) + ")";
}

}  // namespace korvane
