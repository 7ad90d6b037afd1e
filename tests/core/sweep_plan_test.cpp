#include "core/sweep_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvane {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Sends everything the plan allows at `now`, as an engine would.
std::vector<SweepSend> SendDue(SweepPlan& plan, std::int64_t now) {
  std::vector<SweepSend> sent;
  while (auto s = plan.PeekSend(now)) {
    plan.CommitSend(*s, now);
    sent.push_back(*s);
  }
  return sent;
}

TEST(SweepPlan, RateLimitSpacesTheSends) {
  struct Case {
    std::int32_t rate;
    std::int64_t stepNs;
    std::int64_t untilNs;
    int expected;  // sends made by then (the first goes at 0)
  };
  const Case cases[] = {
      {1000, 1 * kMs / 10, 10 * kMs, 11},   // a send per ms: 0,1,..,10 ms
      {5000, 1 * kMs, 10 * kMs, 51},        // 5 per ms, woken each ms
      {100, 1 * kMs, 95 * kMs, 10},         // every 10 ms: 0..90
      {1, 100 * kMs, 2500 * kMs, 3},        // one a second
  };
  for (const Case& c : cases) {
    SweepPlan plan(1000, {.RatePerSecond = c.rate}, 0);
    int sent = 0;
    for (std::int64_t t = 0; t <= c.untilNs; t += c.stepNs) sent += static_cast<int>(SendDue(plan, t).size());
    EXPECT_EQ(sent, c.expected) << "rate " << c.rate;
  }
}

TEST(SweepPlan, LateWakeUpCatchesUpOnlyBoundedly) {
  SweepPlan plan(1000, {.RatePerSecond = 1000}, 0);
  ASSERT_EQ(SendDue(plan, 0).size(), 1u);
  // Woken 500 ms late: no burst of 500, at most the catch-up window's worth.
  const auto burst = SendDue(plan, 500 * kMs);
  EXPECT_EQ(static_cast<std::int64_t>(burst.size()), SweepMaxCatchUpNs / kMs + 1);
  // And the rate holds from there on.
  EXPECT_EQ(SendDue(plan, 501 * kMs).size(), 1u);
}

TEST(SweepPlan, SequenceNamesRowAndAttempt) {
  SweepPlan plan(40000, {.RatePerSecond = 1'000'000'000}, 0);  // clamped to 32768 rows
  EXPECT_EQ(plan.Rows(), SweepMaxRows);
  struct Case {
    std::uint16_t seq;
    std::optional<SweepSend> expected;
  };
  const Case cases[] = {
      {0, SweepSend{0, 0, 0}},
      {32767, SweepSend{32767, 0, 32767}},
      {32768, SweepSend{0, 1, 32768}},
      {65535, SweepSend{32767, 1, 65535}},
  };
  for (const Case& c : cases) EXPECT_EQ(plan.Decode(c.seq), c.expected) << c.seq;
  SweepPlan small(3, {.Attempts = 1}, 0);
  EXPECT_EQ(small.Decode(3), std::nullopt);       // no such row
  EXPECT_EQ(small.Decode(32768), std::nullopt);   // no retry in this plan
}

TEST(SweepPlan, TimeoutThenOneRetryThenTimeout) {
  SweepPlan plan(2, {.RatePerSecond = 1000, .TimeoutNs = 1000 * kMs}, 0);
  auto first = SendDue(plan, 0);
  first = SendDue(plan, 1 * kMs);
  ASSERT_EQ(plan.RowsStarted(), 2);
  // Row 1 answers; row 0 does not.
  ASSERT_TRUE(plan.OnReply(1, 3 * kMs));
  EXPECT_EQ(plan.Row(1).RoundTripNs, 2 * kMs);
  EXPECT_TRUE(plan.Expire(999 * kMs).empty());
  EXPECT_EQ(plan.PeekSend(999 * kMs), std::nullopt);
  EXPECT_TRUE(plan.Expire(1000 * kMs).empty());  // queued for its retry, not finished
  const auto retry = SendDue(plan, 1000 * kMs);
  ASSERT_EQ(retry.size(), 1u);
  EXPECT_EQ(retry[0], (SweepSend{0, 1, SweepSequenceStride}));
  EXPECT_FALSE(plan.Done());
  EXPECT_TRUE(plan.Expire(1500 * kMs).empty());
  EXPECT_EQ(plan.NextWakeNs(1500 * kMs), 2000 * kMs);
  const auto ended = plan.Expire(2000 * kMs);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], (SweepFinished{0, SweepOutcome::Timeout}));
  EXPECT_TRUE(plan.Done());
  EXPECT_EQ(plan.NextWakeNs(2000 * kMs), std::nullopt);
}

// The adaptive wait: a shorter time-out applies to the echoes already in flight, and a
// reply later than the wait now in force no longer counts.
TEST(SweepPlan, AShorterTimeoutAppliesToEchoesInFlight) {
  SweepPlan plan(3, {.RatePerSecond = 1000, .TimeoutNs = 1000 * kMs}, 0);
  SendDue(plan, 0);
  SendDue(plan, 1 * kMs);
  SendDue(plan, 2 * kMs);
  plan.SetTimeoutNs(100 * kMs);
  EXPECT_EQ(plan.TimeoutNs(), 100 * kMs);
  EXPECT_EQ(plan.NextWakeNs(50 * kMs), 100 * kMs);  // row 0's echo, sent at 0
  EXPECT_FALSE(plan.OnReply(2, 103 * kMs));           // past row 2's wait (sent at 2 ms)
  EXPECT_TRUE(plan.Expire(101 * kMs).empty());        // rows 0 and 1 wait for their retries
  const auto retries = SendDue(plan, 101 * kMs);
  ASSERT_EQ(retries.size(), 2u);
  EXPECT_EQ(retries[1], (SweepSend{1, 1, SweepSequenceStride + 1}));
  // Under the old wait every row would still be waiting at 500 ms; now rows 0 and 1
  // have had both their echoes and row 2 is due for its retry.
  const auto ended = plan.Expire(500 * kMs);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[0], (SweepFinished{0, SweepOutcome::Timeout}));
  EXPECT_EQ(SendDue(plan, 500 * kMs), (std::vector<SweepSend>{{2, 1, SweepSequenceStride + 2}}));
}

// Without ARP requests the kernel resolves each address on the link and keeps an entry
// for it for some seconds: at most BatchRows first echoes in any BatchWindowNs.
TEST(SweepPlan, BatchLimitSpacesFirstEchoesNotRetries) {
  SweepPlan plan(10, {.RatePerSecond = 1000, .TimeoutNs = 100 * kMs, .BatchRows = 4, .BatchWindowNs = 3000 * kMs},
                 0);
  int sent = 0;
  for (std::int64_t t = 0; t <= 50 * kMs; t += kMs) sent += static_cast<int>(SendDue(plan, t).size());
  EXPECT_EQ(sent, 4);
  EXPECT_EQ(plan.NextWakeNs(50 * kMs), 100 * kMs);  // the first echo's time-out comes first
  // Retries are not held back by the batch.
  plan.Expire(100 * kMs);
  EXPECT_EQ(SendDue(plan, 100 * kMs).size(), 1u);
  for (std::int64_t t = 101 * kMs; t <= 2999 * kMs; t += 10 * kMs) {
    plan.Expire(t);
    for (const SweepSend& s : SendDue(plan, t)) EXPECT_EQ(s.Attempt, 1) << "a first echo at " << t / kMs << " ms";
  }
  // The next batch starts a window after the first.
  const auto next = SendDue(plan, 3000 * kMs);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next[0], (SweepSend{4, 0, 4}));
}

TEST(SweepPlan, LateDuplicateAndForeignRepliesChangeNothing) {
  constexpr std::int64_t kTimeout = 1000 * kMs;
  SweepPlan plan(3, {.RatePerSecond = 1'000'000'000, .TimeoutNs = kTimeout}, 0);
  for (std::int64_t t = 0; t <= 2; ++t) SendDue(plan, t);  // row r leaves at r ns
  ASSERT_EQ(plan.RowsStarted(), 3);
  struct Case {
    const char* what;
    std::uint16_t seq;
    std::int64_t at;
    bool accepted;
  };
  // In order: each case sees the state the ones before it left.
  const Case cases[] = {
      {"row 0 answers", 0, 5 * kMs, true},
      {"row 0 again: duplicate", 0, 6 * kMs, false},
      {"row 9: no such row", 9, 6 * kMs, false},
      {"retry of row 1 never sent", static_cast<std::uint16_t>(SweepSequenceStride + 1), 6 * kMs, false},
      {"row 2 after its time-out: late", 2, kTimeout + 3, false},
      {"row 1 at its time-out", 1, kTimeout + 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(plan.OnReply(c.seq, c.at).has_value(), c.accepted) << c.what;
  // Row 2 goes on to its retry; a late answer to its first echo still counts for nothing.
  EXPECT_TRUE(plan.Expire(kTimeout + 3).empty());
  ASSERT_EQ(SendDue(plan, kTimeout + 3).size(), 1u);
  EXPECT_FALSE(plan.OnReply(2, kTimeout + 4));
  EXPECT_TRUE(plan.OnReply(static_cast<std::uint16_t>(SweepSequenceStride + 2), kTimeout + 5));
  EXPECT_EQ(plan.Row(2).Outcome, SweepOutcome::Reply);
  EXPECT_EQ(plan.Row(2).RoundTripNs, 2);
  EXPECT_TRUE(plan.Done());
  EXPECT_EQ(plan.RowsFinished(), 3);
}

TEST(SweepPlan, ErrorsEndTheRowWithTheirStatusAndNoRetry) {
  SweepPlan plan(2, {.RatePerSecond = 1'000'000}, 0);
  SendDue(plan, 0);
  const auto err = plan.OnError(0, 11003, 3000 * kMs / 1000);
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, (SweepFinished{0, SweepOutcome::Error}));
  EXPECT_EQ(plan.Row(0).Status, 11003);
  EXPECT_FALSE(plan.OnReply(0, 4 * kMs));  // a reply after the error is a duplicate
  // A local send error ends the row at once.
  SweepPlan local(1, {}, 0);
  const auto s = local.PeekSend(0);
  ASSERT_TRUE(s);
  EXPECT_EQ(local.CommitSendError(*s, 11002, 0), (SweepFinished{0, SweepOutcome::Error}));
  EXPECT_TRUE(local.Done());
  EXPECT_TRUE(local.Expire(5000 * kMs).empty());  // no time-out for it later
}

TEST(SweepPlan, StopEndsSendingAndFinishesWaitingRetries) {
  SweepPlan plan(10, {.RatePerSecond = 1000, .TimeoutNs = 100 * kMs}, 0);
  for (std::int64_t t = 0; t <= 2 * kMs; t += kMs) SendDue(plan, t);
  ASSERT_EQ(plan.RowsStarted(), 3);
  plan.OnReply(1, 10 * kMs);
  EXPECT_TRUE(plan.Expire(100 * kMs).empty());  // row 0 waits for its retry
  const auto stopped = plan.StopSending();
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0], (SweepFinished{0, SweepOutcome::Timeout}));
  EXPECT_EQ(plan.PeekSend(200 * kMs), std::nullopt);
  EXPECT_FALSE(plan.Done());  // row 2 is still in flight
  const auto ended = plan.Expire(102 * kMs);  // its time-out is final now
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].Row, 2);
  EXPECT_TRUE(plan.Done());
  EXPECT_EQ(plan.RowsStarted(), 3);
}

TEST(SweepPlan, ReasonTexts) {
  struct Case {
    SweepOutcome outcome;
    std::int32_t status;
    const char* text;
  };
  const Case cases[] = {
      {SweepOutcome::Timeout, 0, "timeout"},
      {SweepOutcome::Error, 11003, "host unreachable"},
      {SweepOutcome::Error, 11002, "network unreachable"},
      {SweepOutcome::Error, 11013, "ttl expired in transit"},
      {SweepOutcome::Error, 11050, "general failure"},
      {SweepOutcome::Error, 4711, "general failure"},
      {SweepOutcome::Reply, 0, ""},
      {SweepOutcome::Pending, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SweepReasonText(c.outcome, c.status), c.text) << c.status;
}

// The status folds a filter's refusal into "host unreachable"; the ICMP code keeps it apart.
TEST(SweepPlan, ProhibitedIsToldFromTheIcmpCode) {
  struct Case {
    std::int32_t status, icmp;
    const char* text;
  };
  const Case cases[] = {
      {11003, 3 * 256 + 13, "administratively prohibited"}, {11002, 3 * 256 + 9, "administratively prohibited"},
      {11003, 3 * 256 + 10, "administratively prohibited"}, {11003, 3 * 256 + 1, "host unreachable"},
      {11003, -1, "host unreachable"},                      {11013, 11 * 256 + 0, "ttl expired in transit"},
  };
  for (const Case& c : cases) EXPECT_EQ(SweepReasonText(SweepOutcome::Error, c.status, c.icmp), c.text) << c.icmp;
  EXPECT_EQ(SweepReasonText(SweepOutcome::Timeout, 0, 3 * 256 + 13), "timeout");
}

TEST(SweepPlan, EmptyPlanIsDoneAtOnce) {
  SweepPlan plan(0, {}, 0);
  EXPECT_TRUE(plan.Done());
  EXPECT_EQ(plan.PeekSend(0), std::nullopt);
  EXPECT_EQ(plan.NextWakeNs(0), std::nullopt);
}

}  // namespace
}  // namespace korvane
