#include "core/ping_stats.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Plays a session: each entry is an RTT (>= 0, success) or -1 for a timed-out echo.
PingStats Play(std::initializer_list<int> rtts, int ttl = 64) {
  PingStats s;
  s.MinTime = 9999;
  for (int rtt : rtts)
    s.RecordEcho(rtt < 0 ? EchoOutcome{EchoStatus::TimedOut, 0, 0} : EchoOutcome{EchoStatus::Success, rtt, ttl});
  return s;
}

TEST(PingStats, FourEchoesOneTimeout) {
  PingStats s = Play({10, -1, 12, 14});
  EXPECT_EQ(s.Sent, 4);
  EXPECT_EQ(s.Received(), 3);
  EXPECT_EQ(s.Lost, 1);
  EXPECT_EQ(LossRateText(s), "25.00");
  EXPECT_EQ(s.MinTime, 10);
  EXPECT_EQ(s.MaxTime, 14);
  EXPECT_EQ(s.AvgTime, 12);
  EXPECT_EQ(s.AvgTtl, 64);
}

TEST(PingStats, AverageRoundsDownAndDividesOnlyBySuccesses) {
  EXPECT_EQ(Play({10, 11}).AvgTime, 10);
  PingStats s = Play({10, 11, -1, -1});
  EXPECT_EQ(s.AvgTime, 10);
  EXPECT_EQ(s.MinTime, 10);
  EXPECT_EQ(s.MaxTime, 11);
}

TEST(PingStats, SubMillisecondCountsAsOne) {
  PingStats s = Play({0, 0, 3});
  EXPECT_EQ(s.MinTime, 1);
  EXPECT_EQ(s.TimeSum, 5);
  EXPECT_EQ(s.AvgTime, 1);
}

TEST(PingStats, TimeoutLeavesFiguresUnchanged) {
  PingStats before = Play({5, 9}, 128);
  PingStats after = Play({5, 9, -1}, 128);
  EXPECT_EQ(after.MinTime, before.MinTime);
  EXPECT_EQ(after.MaxTime, before.MaxTime);
  EXPECT_EQ(after.AvgTime, before.AvgTime);
  EXPECT_EQ(after.AvgTtl, before.AvgTtl);
  EXPECT_EQ(Play({-1, -1}).MinTime, 9999);
}

TEST(PingStats, EveryFailureIsALossWhateverNumbersTheRecordKept) {
  // A failed echo leaves the reply record's last RTT and TTL in its outcome.
  for (std::int32_t status : {EchoStatus::DestHostUnreachable, EchoStatus::BadAddress,
                              EchoStatus::GeneralFailure, 500}) {
    PingStats s = Play({5});
    s.RecordEcho({status, 5, 64});
    EXPECT_EQ(s.Sent, 2) << status;
    EXPECT_EQ(s.Lost, 1) << status;
    EXPECT_EQ(s.TimeSum, 5) << status;
    EXPECT_EQ(s.TtlSum, 64) << status;
  }
}

TEST(PingStats, LossRateHalvesToEvenOnFourDecimals) {
  struct Case { double lost, sent; const char* text; };
  const Case cases[] = {{0, 1, "0.00"},     {1, 3, "33.33"},  {2, 3, "66.67"},
                        {1, 1, "100.00"},   {1, 32, "3.12"},   // 0.03125 -> 0.0312
                        {3, 32, "9.38"},    // 0.09375 -> 0.0938 (7 is odd: up)
                        {1, 160000, "0.00"}, // 0.00000625 -> 0.0000
                        {1, 20000, "0.00"},  // 0.00005 -> 0.0000 (half, 0 is even)
                        {3, 20000, "0.02"},  // 0.00015 -> 0.0002 (half, 1 is odd: up)
                        {1, 7, "14.29"}};
  for (const auto& c : cases) {
    PingStats s;
    s.Sent = c.sent;
    s.Lost = c.lost;
    EXPECT_EQ(LossRateText(s), c.text) << c.lost << "/" << c.sent;
  }
  EXPECT_FALSE(LossRateText(PingStats{}).has_value());
}

TEST(PingStats, PanelBeforeAndAfterFirstReply) {
  PingStats none = Play({-1});
  EXPECT_EQ(StatsPanelText(none, "myhost"),
            "1\r\n0\r\n1\r\n100.00 %\r\n \r\n \r\n0 ms\r\n0 ms\r\n0\r\n \r\n \r\nmyhost");
  PingStats some = Play({-1, 12, 20}, 64);
  EXPECT_EQ(StatsPanelText(some, ""),
            "3\r\n2\r\n1\r\n33.33 %\r\n \r\n12 ms\r\n20 ms\r\n16 ms\r\n64\r\n \r\n \r\n");
  EXPECT_EQ(StatsLabelsText(),
            "Sent:\r\nReceived:\r\nLost:\r\nLoss Rate:\r\n \r\nMin Time:\r\nMax Time:\r\n"
            "Avg Time:\r\nAvg TTL:\r\n \r\n \r\nHost:");
}

TEST(PingStats, SummaryLines) {
  PingStats s = Play({10, -1, 12, 14});
  s.Target = FixedText("10.0.0.1", 15);
  auto lines = SummaryLines(s);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Host:   " + std::string(255, ' '));
  EXPECT_EQ(lines[1], "IP:   10.0.0.1       ");
  EXPECT_EQ(lines[2], " ");
  EXPECT_EQ(lines[3], "Sent:   4");
  EXPECT_EQ(lines[4], "Received:   3");
  EXPECT_EQ(lines[5], "Lost:   1");
  EXPECT_EQ(lines[6], "Loss Rate:   25.00 %");
  EXPECT_EQ(lines[7], " ");
  EXPECT_EQ(lines[8], "Min Time:   10 ms");
  EXPECT_EQ(lines[9], "Max Time:   14 ms");
  EXPECT_EQ(lines[10], "Avg Time:   12 ms");
  EXPECT_EQ(lines[11], "Avg TTL:   64");
  EXPECT_EQ(SummaryLines(Play({-1}))[8], "Min Time:   9999 ms");  // unlike the panel
}

TEST(PingStats, FixedTextPadsAndCuts) {
  EXPECT_EQ(FixedText("abc", 5), "abc  ");
  EXPECT_EQ(FixedText("255.255.255.255x", 15), "255.255.255.255");
}

}  // namespace
}  // namespace korvane
