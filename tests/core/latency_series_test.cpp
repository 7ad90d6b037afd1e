#include "core/latency_series.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr std::uint32_t L = LatencySeries::NoReply;  // an echo without reply, in the tables

struct Expect {  // one column: '-' empty, else min/max and the loss flag
  bool reply;
  std::uint32_t min, max;
  bool lost;
};
constexpr Expect Empty{false, 0, 0, false};
constexpr Expect LostOnly{false, 0, 0, true};

struct SeriesCase {
  const char* name;
  std::vector<LatencySeries::Point> points;  // Micros == L: no reply
  std::uint64_t from, to;
  int columns;
  std::vector<Expect> expected;
};

// Windows of 100 ms in 4 columns cover 25 ms each: [0,24] [25,49] [50,74] [75,99].
const SeriesCase kCases[] = {
    {"column minimum and maximum", {{0, 900}, {10, 300}, {24, 1200}, {30, 5000}, {99, 7}},
     0, 99, 4, {{true, 300, 1200, false}, {true, 5000, 5000, false}, Empty, {true, 7, 7, false}}},
    {"loss beside replies", {{5, 1000}, {6, L}, {60, L}, {61, L}},
     0, 99, 4, {{true, 1000, 1000, true}, Empty, LostOnly, Empty}},
    {"sub-millisecond replies stay distinct", {{1, 45}, {26, 55}, {51, 46}},
     0, 99, 4, {{true, 45, 45, false}, {true, 55, 55, false}, {true, 46, 46, false}, Empty}},
    {"empty series", {}, 0, 99, 4, {Empty, Empty, Empty, Empty}},
    {"one point", {{50, 123}}, 0, 99, 4, {Empty, Empty, {true, 123, 123, false}, Empty}},
    // Both ends of the window belong to it; a millisecond outside does not.
    {"window edges", {{99, 1}, {100, 2}, {199, 3}, {200, 4}},
     100, 199, 4, {{true, 2, 2, false}, Empty, Empty, {true, 3, 3, false}}},
    {"loss on the window edges", {{100, L}, {199, L}},
     100, 199, 2, {LostOnly, LostOnly}},
    {"window after the last echo", {{5, 10}}, 1000, 1999, 2, {Empty, Empty}},
    // More columns than milliseconds: each echo lands in the column of its millisecond.
    {"more columns than milliseconds", {{0, 1}, {1, 2}}, 0, 1, 4, {{true, 1, 1, false}, Empty, {true, 2, 2, false}, Empty}},
    {"no columns", {{0, 1}}, 0, 99, 0, {}},
    {"window that ends before it starts", {{0, 1}}, 50, 49, 4, {}},
    // An offset earlier than the last is held at the last: the order stays.
    {"offset out of order", {{50, 1}, {10, 2}}, 0, 99, 4, {Empty, Empty, {true, 1, 2, false}, Empty}},
};

void Fill(LatencySeries& s, const std::vector<LatencySeries::Point>& points) {
  for (const auto& p : points) {
    if (p.Micros == L) s.AddLoss(p.OffsetMs);
    else s.AddReply(p.OffsetMs, p.Micros);
  }
}

TEST(LatencySeries, ColumnsOfKnownSeries) {
  for (const SeriesCase& c : kCases) {
    SCOPED_TRACE(c.name);
    LatencySeries s;
    Fill(s, c.points);
    const auto got = s.Columns(c.from, c.to, c.columns);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("column " + std::to_string(i));
      EXPECT_EQ(got[i].HasReply, c.expected[i].reply);
      EXPECT_EQ(got[i].Lost, c.expected[i].lost);
      if (c.expected[i].reply) {
        EXPECT_EQ(got[i].MinMicros, c.expected[i].min);
        EXPECT_EQ(got[i].MaxMicros, c.expected[i].max);
      }
    }
  }
}

// Columns worked out the plain way, one point at a time.
std::vector<LatencySeries::Column> Plain(const std::vector<LatencySeries::Point>& points, std::uint64_t from,
                                         std::uint64_t to, int n) {
  std::vector<LatencySeries::Column> out(static_cast<std::size_t>(n));
  for (const auto& p : points) {
    if (p.OffsetMs < from || p.OffsetMs > to) continue;
    auto& c = out[static_cast<std::size_t>((p.OffsetMs - from) * static_cast<std::uint64_t>(n) / (to - from + 1))];
    if (p.Micros == L) { c.Lost = true; continue; }
    if (!c.HasReply || p.Micros < c.MinMicros) c.MinMicros = p.Micros;
    if (!c.HasReply || p.Micros > c.MaxMicros) c.MaxMicros = p.Micros;
    c.HasReply = true;
  }
  return out;
}

// Long series, where whole blocks count through their summaries: every loss shows in
// the column it falls in, however many echoes a column holds, and the figures agree with
// the plain count for windows that cut blocks anywhere.
TEST(LatencySeries, LongSeriesAgreeWithThePlainCount) {
  std::mt19937 random(7);
  std::vector<LatencySeries::Point> points;
  std::uint32_t t = 0;
  for (int i = 0; i < 50000; ++i) {
    t += 90 + random() % 20;  // about 10 echoes a second
    const bool lost = random() % 997 == 0 || (i >= 20000 && i < 20003);
    points.push_back({t, lost ? L : 30 + static_cast<std::uint32_t>(random() % 200000)});
  }
  LatencySeries s;
  Fill(s, points);
  ASSERT_EQ(s.Size(), points.size());
  std::size_t losses = 0;
  for (const auto& p : points) losses += p.Micros == L;
  ASSERT_GT(losses, 10u);
  EXPECT_EQ(s.Losses(), losses);
  const struct { std::uint64_t from, to; int n; } windows[] = {
      {0, t, 1000}, {0, t, 7}, {0, t, 1}, {12345, 1234567, 333}, {points[20000].OffsetMs, points[20002].OffsetMs, 5},
      {0, t + 100000, 1920}, {t / 2, t / 2 + 60000, 600}};
  for (const auto& w : windows) {
    SCOPED_TRACE(std::to_string(w.from) + ".." + std::to_string(w.to) + " in " + std::to_string(w.n));
    const auto got = s.Columns(w.from, w.to, w.n);
    const auto want = Plain(points, w.from, w.to, w.n);
    ASSERT_EQ(got.size(), want.size());
    std::size_t lostColumns = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].Lost, want[i].Lost) << "column " << i;
      ASSERT_EQ(got[i].HasReply, want[i].HasReply) << "column " << i;
      if (want[i].HasReply) {
        ASSERT_EQ(got[i].MinMicros, want[i].MinMicros) << "column " << i;
        ASSERT_EQ(got[i].MaxMicros, want[i].MaxMicros) << "column " << i;
      }
      lostColumns += got[i].Lost;
    }
    if (w.n == 1000) {
      EXPECT_GT(lostColumns, 10u);
    }
  }
}

TEST(LatencySeries, ClearEmptiesAndFreesAndCompactStorage) {
  LatencySeries s;
  for (std::uint32_t i = 0; i < 100000; ++i) {
    if (i % 10 == 0) s.AddLoss(i * 100);
    else s.AddReply(i * 100, 1000 + i);
  }
  EXPECT_EQ(s.Size(), 100000u);
  EXPECT_EQ(s.Losses(), 10000u);
  EXPECT_EQ(s.Replies(), 90000u);
  EXPECT_EQ(s.LastOffsetMs(), 9999900u);
  // 8 bytes an echo and a little for the summaries and chunk slack.
  EXPECT_LT(s.MemoryBytes(), 100000u * 8u + 128u * 1024u);
  EXPECT_EQ(s.At(11).Micros, 1011u);
  EXPECT_EQ(s.At(10).Micros, LatencySeries::NoReply);
  s.Clear();
  EXPECT_TRUE(s.Empty());
  EXPECT_EQ(s.Losses(), 0u);
  EXPECT_EQ(s.LastOffsetMs(), 0u);
  EXPECT_EQ(s.MemoryBytes(), 0u);
  const auto after = s.Columns(0, 9999900, 10);
  for (const auto& c : after) EXPECT_FALSE(c.HasReply || c.Lost);
}

TEST(LatencySeries, HugeValuesAreHeldBelowTheMark) {
  LatencySeries s;
  s.AddReply(1ull << 40, 1ull << 40);
  EXPECT_EQ(s.At(0).OffsetMs, 0xFFFFFFFFu);
  EXPECT_EQ(s.At(0).Micros, LatencySeries::NoReply - 1);  // still a reply
  EXPECT_EQ(s.Losses(), 0u);
}

}  // namespace
}  // namespace korvane
