/*
 * Drives OutageWatch through scripted echo sequences. Record takes whether a reply came and
 * returns a Change for that echo, and Reset starts a new session. The table encodes each run as
 * characters together with the expected Change per echo. Further tests check that an endless
 * outage is reported once, with its miss count held at the threshold, and that thresholds below
 * one act as one.
 */
#include "core/outage_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

using Change = OutageWatch::Change;
// Single-letter names keep each row of expected changes on one line.
constexpr Change N = Change::None, D = Change::WentDown, U = Change::CameBack;

struct WatchCase {
  const char* name;
  int threshold;
  std::string echoes;  // 'r' reply, 'x' no reply (any failure status), '|' a new session
  std::vector<Change> expected;  // one per echo
};

// For example, "xxxrxxxr" with threshold 3 gives D at the third miss, U at the reply, then D again
// after three fresh misses and U once more.
const WatchCase kCases[] = {
    {"replies only", 3, "rrrr", {N, N, N, N}},
    {"two misses are no outage", 3, "rxxrxxr", {N, N, N, N, N, N, N}},
    {"down at the third miss, once", 3, "rxxxxxx", {N, N, N, D, N, N, N}},
    {"back at the first reply, once", 3, "xxxrrr", {N, N, D, U, N, N}},
    {"down again after coming back", 3, "xxxrxxxr", {N, N, D, U, N, N, D, U}},
    {"a reply inside an outage count starts it over", 3, "xxrxxrxxx", {N, N, N, N, N, N, N, N, D}},
    {"down from the first echo", 3, "xxx", {N, N, D}},
    {"threshold one", 1, "xrxx", {D, U, D, N}},
    {"threshold five", 5, "xxxxrxxxxx", {N, N, N, N, N, N, N, N, N, D}},
    // A new session forgets an outage: its first reply tells nothing, and its own misses
    // count from zero.
    {"new session resets", 3, "xxx|rxx|xr", {N, N, D, N, N, N, N, N}},
    {"new session between misses", 3, "xx|xx", {N, N, N, N}},
};

TEST(OutageWatch, SequencesOfEchoes) {
  for (const WatchCase& c : kCases) {
    SCOPED_TRACE(c.name);
    OutageWatch watch(c.threshold);
    std::vector<Change> got;
    for (char e : c.echoes) {
      // A '|' yields no Change, so got gets one entry per reply or miss, matching the length of
      // expected.
      if (e == '|') watch.Reset();
      else got.push_back(watch.Record(e == 'r'));
    }
    // The sizes are checked first with ASSERT, so the loop below never indexes past either vector.
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(static_cast<int>(got[i]), static_cast<int>(c.expected[i])) << "echo " << i;
  }
}

// After a million misses only one WentDown is returned, and MissedInARow stays at DefaultThreshold
// instead of growing, so the counter cannot overflow.
TEST(OutageWatch, LongOutageIsToldOnceAndNeverWraps) {
  OutageWatch watch;
  int downs = 0;
  for (int i = 0; i < 1000000; ++i) downs += watch.Record(false) == Change::WentDown;
  EXPECT_EQ(downs, 1);
  EXPECT_TRUE(watch.Down());
  EXPECT_EQ(watch.MissedInARow(), OutageWatch::DefaultThreshold);
  EXPECT_EQ(watch.Record(true), Change::CameBack);
  EXPECT_FALSE(watch.Down());
}

TEST(OutageWatch, ThresholdBelowOneMeansOne) {
  // Both 0 and -4 are raised to 1, so the first miss alone reports the outage.
  EXPECT_EQ(OutageWatch(0).Threshold(), 1);
  EXPECT_EQ(OutageWatch(-4).Record(false), Change::WentDown);
}

}  // namespace
}  // namespace korvane
