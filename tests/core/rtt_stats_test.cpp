/*
 * Checks RttStats, which collects round-trip samples in microseconds through Add and reports
 * count, minimum, average, maximum, mdev and 95th percentile as optional values. It also checks
 * the texts built from those figures: RttSummaryLine's ping-style summary, MillisText's
 * three-decimal milliseconds, and GraphStatsLine's line with the loss appended. Each test fills a
 * fresh RttStats with Add and then reads the figures. Reset returns the object to the empty state,
 * where every figure is absent and the summary line is empty.
 */
#include "core/rtt_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

// One known sample set, its expected figures in microseconds and its exact summary line; several
// sets list their samples out of order, so min, max and p95 cannot be taken from a fixed position.
struct RttCase {
  const char* name;
  std::vector<std::uint32_t> samples;
  double min, avg, max, mdev, p95;  // microseconds
  const char* line;
};

// Figures worked out by hand; mdev as ping(8): sqrt(mean of squares - square of mean).
const RttCase kCases[] = {
    {"one sample", {1234}, 1234, 1234, 1234, 0, 1234,
     "rtt min/avg/max/mdev = 1.234/1.234/1.234/0.000 ms"},
    {"equal samples", {500, 500, 500}, 500, 500, 500, 0, 500,
     "rtt min/avg/max/mdev = 0.500/0.500/0.500/0.000 ms"},
    // mean 2000, mean of squares 14e6/3, mdev sqrt(2e6/3); p95 rank ceil(2.85) = 3
    {"three samples", {3000, 1000, 2000}, 1000, 2000, 3000, 816.496580927726, 3000,
     "rtt min/avg/max/mdev = 1.000/2.000/3.000/0.816 ms"},
    // 1..20 ms: p95 rank ceil(19) = 19 -> 19 ms; mdev sqrt((20^2-1)/12) ms
    {"twenty samples", {20000, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000,
                        11000, 12000, 13000, 14000, 15000, 16000, 17000, 18000, 19000},
     1000, 10500, 20000, 5766.281297335398, 19000,
     "rtt min/avg/max/mdev = 1.000/10.500/20.000/5.766 ms"},
    // 21 samples: rank ceil(19.95) = 20 -> the second largest
    {"rank rounds up", {45, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 99},
     1, 15.904761904761905, 99, 20.68333758160755, 45,
     "rtt min/avg/max/mdev = 0.001/0.016/0.099/0.021 ms"},
    // Sub-millisecond replies stay apart (the whole-millisecond counters read 0 for all).
    {"under a millisecond", {45, 55}, 45, 50, 55, 5, 55,
     "rtt min/avg/max/mdev = 0.045/0.050/0.055/0.005 ms"},
};

// Min, max and p95 are single samples and compare with EXPECT_DOUBLE_EQ, while the computed
// average and mdev get tolerances of 1e-9 and 1e-6 microseconds.
TEST(RttStats, FiguresOfKnownSets) {
  for (const RttCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RttStats stats;
    for (std::uint32_t s : c.samples) stats.Add(s);
    EXPECT_EQ(stats.Count(), c.samples.size());
    EXPECT_DOUBLE_EQ(*stats.MinMicros(), c.min);
    EXPECT_NEAR(*stats.AvgMicros(), c.avg, 1e-9);
    EXPECT_DOUBLE_EQ(*stats.MaxMicros(), c.max);
    EXPECT_NEAR(*stats.MdevMicros(), c.mdev, 1e-6);
    EXPECT_DOUBLE_EQ(*stats.P95Micros(), c.p95);
    EXPECT_EQ(RttSummaryLine(stats), c.line);
  }
}

TEST(RttStats, EmptyHasNoFiguresAndNoLine) {
  RttStats stats;
  // The second round runs after two Adds and a Reset, so it shows that Reset clears every figure,
  // not only that a new object starts empty.
  for (int round = 0; round < 2; ++round) {  // also after a reset
    EXPECT_EQ(stats.Count(), 0u);
    EXPECT_FALSE(stats.MinMicros());
    EXPECT_FALSE(stats.AvgMicros());
    EXPECT_FALSE(stats.MaxMicros());
    EXPECT_FALSE(stats.MdevMicros());
    EXPECT_FALSE(stats.P95Micros());
    EXPECT_EQ(RttSummaryLine(stats), "");
    stats.Add(7000);
    stats.Add(9000);
    stats.Reset();
  }
}

TEST(RttStats, MillisTextHasThreeDecimals) {
  const std::pair<double, const char*> cases[] = {
      {0, "0.000"}, {1, "0.001"}, {999, "0.999"}, {1000, "1.000"}, {123456, "123.456"},
      {60000000, "60000.000"}, {1500.4, "1.500"}};
  for (const auto& [micros, text] : cases) EXPECT_EQ(MillisText(micros), text) << micros;
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The echo and lost counts are passed apart from the samples: with no samples every figure prints
// as "-" while the loss still shows, and 4 lost of 7 echoes gives 57.14 %.
TEST(RttStats, GraphStatsLine) {
  const struct {
    std::vector<std::uint32_t> samples;
    std::size_t echoes, lost;
    const char* line;
  } cases[] = {
      {{}, 0, 0, "min -  avg -  max -  mdev -  p95 - ms   loss 0.00 % (0 of 0)"},
      {{}, 3, 3, "min -  avg -  max -  mdev -  p95 - ms   loss 100.00 % (3 of 3)"},
      {{45, 55}, 2, 0, "min 0.045  avg 0.050  max 0.055  mdev 0.005  p95 0.055 ms   loss 0.00 % (0 of 2)"},
      {{3000, 1000, 2000}, 7, 4, "min 1.000  avg 2.000  max 3.000  mdev 0.816  p95 3.000 ms   loss 57.14 % (4 of 7)"},
  };
  for (const auto& c : cases) {
    RttStats stats;
    for (std::uint32_t s : c.samples) stats.Add(s);
    EXPECT_EQ(GraphStatsLine(stats, c.echoes, c.lost), c.line);
  }
}

}  // namespace
}  // namespace korvane
