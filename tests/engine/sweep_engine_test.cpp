// The sweep engine through a fake socket and a clock the test moves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "core/echo_status.h"
#include "scanner/engine/sweep_engine.h"
#include "tests/engine/sweep_fakes.h"
#include "tests/engine/sweep_harness.h"

namespace korvane {
namespace {

using testing::FakeSweepState;
using testing::FakeSweepSocket;
using testing::Harness;
using testing::Ip;
using testing::IpText;
using testing::kMs;
using testing::Range;
using testing::Settle;

TEST(SweepEngine, SendsUnderTheRateWithRowsAsSequences) {
  struct Case {
    int rate;
    std::int64_t runNs;
    std::size_t expectedSends;
  };
  const Case cases[] = {{1000, 10 * kMs, 11}, {5000, 10 * kMs, 51}, {200, 100 * kMs, 21}};
  for (const Case& c : cases) {
    Harness h(SweepEngineConfig{.Settings = {.RatePerSecond = c.rate}});
    ASSERT_TRUE(h.engine->Start(Range(200)));
    const std::int64_t start = h.net->nowNs;
    h.engine->Tick();
    h.RunTo(start + c.runNs);
    ASSERT_EQ(h.net->sent.size(), c.expectedSends) << "rate " << c.rate;
    for (std::size_t i = 0; i < h.net->sent.size(); ++i) {
      EXPECT_EQ(h.net->sent[i].Address, Ip(static_cast<int>(i) + 1));
      EXPECT_EQ(h.net->sent[i].Sequence, i);
    }
    // No two sends closer than the interval allows, beyond the first.
    for (std::size_t i = 1; i < h.net->sent.size(); ++i)
      EXPECT_LE(h.net->sent[i].AtNs - start, static_cast<std::int64_t>(i) * 1'000'000'000 / c.rate + kMs);
  }
}

TEST(SweepEngine, RepliesErrorsRetriesAndTimeouts) {
  Harness h(SweepEngineConfig{.Settings = {.RatePerSecond = 1000}});
  h.net->autoReply[Ip(1)] = 3 * kMs;                 // answers
  h.net->sendErrors[Ip(4)] = EchoStatus::DestNetUnreachable;  // no route here
  ASSERT_TRUE(h.engine->Start(Range(4)));
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();
  h.RunTo(t0 + 5 * kMs);
  // Row 2 (10.0.0.3) is answered by a host-unreachable that quotes its echo.
  h.net->Error(Ip(3), 2, EchoStatus::DestHostUnreachable, h.net->nowNs);
  h.RunTo(t0 + 2500 * kMs, 10 * kMs);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));

  ASSERT_EQ(h.rows.size(), 4u);
  EXPECT_EQ(h.rows[0].Outcome, SweepOutcome::Reply);
  EXPECT_EQ(h.rows[0].Microseconds / 1000, 3);
  EXPECT_EQ(h.rows[0].Ttl, 64u);
  EXPECT_EQ(h.rows[0].Live.Host, "host-10.0.0.1");
  EXPECT_EQ(h.rows[1].Outcome, SweepOutcome::Timeout);
  EXPECT_EQ(h.rows[1].Status, EchoStatus::TimedOut);
  EXPECT_EQ(h.rows[2].Outcome, SweepOutcome::Error);
  EXPECT_EQ(h.rows[2].Status, EchoStatus::DestHostUnreachable);
  EXPECT_EQ(h.rows[3].Outcome, SweepOutcome::Error);
  EXPECT_EQ(h.rows[3].Status, EchoStatus::DestNetUnreachable);
  // One echo to a host that answered or erred; the silent one got exactly one retry,
  // carrying the retry's sequence.
  EXPECT_EQ(h.net->SentTo(Ip(1)), 1);
  EXPECT_EQ(h.net->SentTo(Ip(2)), 2);
  EXPECT_EQ(h.net->SentTo(Ip(3)), 1);
  EXPECT_EQ(h.net->SentTo(Ip(4)), 0);
  EXPECT_EQ(h.net->sent.back().Sequence, SweepSequenceStride + 1);
  EXPECT_EQ(h.rowSignals, 4);
}

// An address the socket cannot send to, 0.0.0.0 or an IPv6 one, goes nowhere and ends
// its row with a general failure; the rows after it go on.
TEST(SweepEngine, AnAddressItCannotSendToFailsItsRowAlone) {
  Harness h(SweepEngineConfig{.Settings = {.RatePerSecond = 1000}});
  h.net->autoReply[Ip(1)] = kMs;
  ASSERT_TRUE(h.engine->Start({IpAddress::V4(0), ParseIpAddress("fd77::1").value(), Ip(1)}));
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();
  h.RunTo(t0 + 20 * kMs);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));
  ASSERT_EQ(h.rows.size(), 3u);
  for (int row : {0, 1}) {
    EXPECT_EQ(h.rows[row].Outcome, SweepOutcome::Error) << row;
    EXPECT_EQ(h.rows[row].Status, EchoStatus::GeneralFailure) << row;
  }
  EXPECT_EQ(h.rows[2].Outcome, SweepOutcome::Reply);
  ASSERT_EQ(h.net->sent.size(), 1u);
  EXPECT_EQ(h.net->sent[0].Address, Ip(1));
}

TEST(SweepEngine, LateDuplicateAndForeignAnswersAreIgnored) {
  Harness h(SweepEngineConfig{.Settings = {.RatePerSecond = 1000}});
  ASSERT_TRUE(h.engine->Start(Range(3)));
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();
  h.RunTo(t0 + 3 * kMs);
  ASSERT_EQ(h.net->sent.size(), 3u);
  // Row 0's sequence from an address that is not row 0's.
  h.net->Reply(Ip(9), 0, t0 + 4 * kMs);
  // Row 1's sequence, an error that quotes another destination.
  h.net->Error(Ip(7), 1, EchoStatus::DestHostUnreachable, t0 + 4 * kMs);
  // Row 2 answers, twice.
  h.net->Reply(Ip(3), 2, t0 + 4 * kMs);
  h.net->Reply(Ip(3), 2, t0 + 5 * kMs);
  h.RunTo(t0 + 10 * kMs);
  ASSERT_TRUE(Settle([&] { return h.rows.count(2) == 1; }));
  EXPECT_EQ(h.rows.count(0), 0u);
  EXPECT_EQ(h.rows.count(1), 0u);
  // Row 0's first echo times out; its answer comes after that, then the retry's does not come.
  h.RunTo(t0 + 1001 * kMs);
  h.net->Reply(Ip(1), 0, t0 + 1001 * kMs);
  h.RunTo(t0 + 3000 * kMs, 10 * kMs);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));
  EXPECT_EQ(h.rows[0].Outcome, SweepOutcome::Timeout);
  EXPECT_EQ(h.rows[1].Outcome, SweepOutcome::Timeout);
  EXPECT_EQ(h.rows[2].Outcome, SweepOutcome::Reply);
  EXPECT_EQ(h.rows[2].Microseconds / 1000, 2);  // the first of the two
  EXPECT_EQ(h.rowSignals, 3);
}

TEST(SweepEngine, LiveLookupsRunInParallelWithinTheBound) {
  std::atomic<int> running{0}, most{0}, calls{0};
  SweepEngineConfig config{.Settings = {.RatePerSecond = 1'000'000}, .MaxLookups = 3};
  config.LookUpLive = [&](const IpAddress& a) {
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    --running;
    return SweepLiveInfo{"n-" + a.ToString(), "00-11-22-33-44-55"};
  };
  Harness h(config);
  for (int i = 1; i <= 12; ++i) h.net->autoReply[Ip(i)] = kMs;
  ASSERT_TRUE(h.engine->Start(Range(12)));
  h.RunTo(h.net->nowNs + 3 * kMs, 1000);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));
  EXPECT_EQ(calls.load(), 12);
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2) << "the lookups ran one at a time";
  for (int r = 0; r < 12; ++r) {
    EXPECT_EQ(h.rows[r].Live.Host, "n-" + IpText(r + 1));
    EXPECT_EQ(h.rows[r].Live.Mac, "00-11-22-33-44-55");
  }
}

TEST(SweepEngine, FullQueueWaitsAndStopEndsTheSweep) {
  Harness h(SweepEngineConfig{.Settings = {.RatePerSecond = 1000}});
  h.net->laterAfter = 2;
  ASSERT_TRUE(h.engine->Start(Range(10)));
  const std::int64_t t0 = h.net->nowNs;
  h.RunTo(t0 + 5 * kMs);
  EXPECT_EQ(h.net->sent.size(), 2u);
  EXPECT_TRUE(h.rows.empty()) << "a full queue loses no row";
  h.net->laterAfter = -1;
  h.RunTo(t0 + 6 * kMs);
  EXPECT_GT(h.net->sent.size(), 2u);
  const std::size_t sentAtStop = h.net->sent.size();
  h.engine->Stop();
  EXPECT_EQ(h.engine->RowsStarted(), static_cast<std::int32_t>(sentAtStop));
  h.RunTo(t0 + 3000 * kMs, 10 * kMs);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));
  EXPECT_EQ(h.net->sent.size(), sentAtStop) << "no echo, nor retry, after Stop";
  EXPECT_EQ(h.rows.size(), sentAtStop);
}

// The engine's own timer: armed for what falls due next, rounded up to whole ms, never
// below 1 ms (a full queue is not polled in a spin), never above 60 s, and stopped when
// nothing is left to wait for.
TEST(SweepEngine, ArmsItsTimerForWhatFallsDueNext) {
  Harness h(SweepEngineConfig{.Settings = {.RatePerSecond = 400, .TimeoutNs = 1000 * kMs, .Attempts = 1}});
  ASSERT_TRUE(h.engine->Start(Range(2)));
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();  // row 0 goes; row 1 is due 2.5 ms later
  ASSERT_EQ(h.net->sent.size(), 1u);
  EXPECT_EQ(h.armed.back(), std::optional<int>(3));
  h.net->nowNs = t0 + 1 * kMs;
  h.engine->Tick();  // 1.5 ms to go
  EXPECT_EQ(h.armed.back(), std::optional<int>(2));
  h.net->nowNs = t0 + 2 * kMs + kMs / 2;
  h.engine->Tick();  // row 1 goes; next is row 0's time-out
  ASSERT_EQ(h.net->sent.size(), 2u);
  EXPECT_EQ(h.armed.back(), std::optional<int>(998));
  h.net->nowNs = t0 + 1003 * kMs;
  h.engine->Tick();
  ASSERT_TRUE(Settle([&] { return h.allDone; }));
  EXPECT_EQ(h.armed.back(), std::nullopt);

  Harness full(SweepEngineConfig{.Settings = {.RatePerSecond = 400}});
  full.net->laterAfter = 0;  // the send queue is full: try again at once, but not in a spin
  ASSERT_TRUE(full.engine->Start(Range(1)));
  full.engine->Tick();
  EXPECT_TRUE(full.net->sent.empty());
  EXPECT_EQ(full.armed.back(), std::optional<int>(1));

  Harness slow(SweepEngineConfig{.Settings = {.RatePerSecond = 400, .TimeoutNs = 120'000 * kMs, .Attempts = 1}});
  ASSERT_TRUE(slow.engine->Start(Range(1)));
  slow.engine->Tick();
  EXPECT_EQ(slow.armed.back(), std::optional<int>(60'000));
}

TEST(SweepEngine, SocketThatCannotOpenSendsNothing) {
  Harness h;
  h.net->openError = "Korvane cannot open an ICMP socket: run it as root.";
  const Status started = h.engine->Start(Range(3));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), h.net->openError);
  h.engine->Tick();
  EXPECT_TRUE(h.net->sent.empty());
  EXPECT_TRUE(h.rows.empty());
}

}  // namespace
}  // namespace korvane
