#include "core/ping_stats.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Plays a session: each entry is an RTT (>= 0, success) or -1 for a timed-out echo.
// The echo's microseconds are its whole milliseconds, as a probe floors them.
PingStats Play(std::initializer_list<int> rtts, int ttl = 64) {
  PingStats s;
  s.MinTime = 9999;
  for (int rtt : rtts)
    s.RecordEcho(rtt < 0 ? EchoOutcome{EchoStatus::TimedOut, 0, 0}
                         : EchoOutcome{EchoStatus::Success, rtt, ttl, static_cast<std::uint32_t>(rtt) * 1000});
  return s;
}

// The same with replies in microseconds (-1: timed out).
PingStats PlayMicros(std::initializer_list<long> micros) {
  PingStats s;
  s.MinTime = 9999;
  for (long us : micros)
    s.RecordEcho(us < 0 ? EchoOutcome{EchoStatus::TimedOut, 0, 0}
                        : EchoOutcome{EchoStatus::Success, static_cast<std::int32_t>(us / 1000), 64,
                                      static_cast<std::uint32_t>(us)});
  return s;
}

// The three times of a values column.
std::vector<std::string> PanelTimes(const PingStats& s) {
  std::vector<std::string> lines;
  std::string text = StatsPanelText(s, "");
  for (std::size_t start = 0, end;; start = end + 2) {
    end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
  }
  return {lines.at(5), lines.at(6), lines.at(7)};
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

// The panel's minimum, maximum and average come from the exact times, in whole
// milliseconds as the graph's three-decimal figures read, "<1 ms" under one; the
// whole-ms fields (and so the summary) keep counting a sub-millisecond reply as 1 ms.
TEST(PingStats, PanelTimesAgreeWithTheExactFigures) {
  struct Case {
    std::initializer_list<long> micros;
    std::vector<std::string> panel;  // min, max, avg
    std::string tip;
  };
  const Case cases[] = {
      {{186}, {"<1 ms", "<1 ms", "<1 ms"}, "Min Time: 0.186 ms\nMax Time: 0.186 ms\nAvg Time: 0.186 ms"},
      {{186, -1, 245, 178}, {"<1 ms", "<1 ms", "<1 ms"},
       "Min Time: 0.178 ms\nMax Time: 0.245 ms\nAvg Time: 0.203 ms"},
      // Mixed: the average is the exact one (1.800), not the Part's (1 + 1 + 5) / 3.
      {{200, 200, 5000}, {"<1 ms", "5 ms", "1 ms"}, "Min Time: 0.200 ms\nMax Time: 5.000 ms\nAvg Time: 1.800 ms"},
      {{1700, 12345}, {"1 ms", "12 ms", "7 ms"}, "Min Time: 1.700 ms\nMax Time: 12.345 ms\nAvg Time: 7.022 ms"},
      {{0}, {"<1 ms", "<1 ms", "<1 ms"}, "Min Time: 0.000 ms\nMax Time: 0.000 ms\nAvg Time: 0.000 ms"},
      {{999}, {"<1 ms", "<1 ms", "<1 ms"}, "Min Time: 0.999 ms\nMax Time: 0.999 ms\nAvg Time: 0.999 ms"},
      {{1000}, {"1 ms", "1 ms", "1 ms"}, "Min Time: 1.000 ms\nMax Time: 1.000 ms\nAvg Time: 1.000 ms"},
      // An average of 999.67 us reads 1.000 in the graph, so 1 ms here, never "<1".
      {{999, 1000, 1000}, {"<1 ms", "1 ms", "1 ms"}, "Min Time: 0.999 ms\nMax Time: 1.000 ms\nAvg Time: 1.000 ms"},
      {{9999000}, {"9999 ms", "9999 ms", "9999 ms"},
       "Min Time: 9999.000 ms\nMax Time: 9999.000 ms\nAvg Time: 9999.000 ms"},
  };
  for (const auto& c : cases) {
    const PingStats s = PlayMicros(c.micros);
    EXPECT_EQ(PanelTimes(s), c.panel) << c.tip;
    EXPECT_EQ(StatsPanelTip(s), c.tip);
  }
  // The stored whole-ms figures are the Part's: a 0.186 ms reply counts as 1 ms there.
  const PingStats sub = PlayMicros({186});
  EXPECT_EQ(sub.MinTime, 1);
  EXPECT_EQ(SummaryLines(sub)[8], "Min Time:   1 ms");
  // Before the first reply the Part's texts stand, and there is no tip.
  const PingStats none = PlayMicros({-1});
  EXPECT_EQ(PanelTimes(none), (std::vector<std::string>{" ", "0 ms", "0 ms"}));
  EXPECT_EQ(StatsPanelTip(none), "");
}

TEST(PingStats, PanelTimeTextAndWholeMillisShown) {
  struct Case { double micros; std::int64_t whole; const char* text; };
  const Case cases[] = {{0, 0, "<1 ms"},        {186, 0, "<1 ms"},     {999.4, 0, "<1 ms"},
                        {999.6, 1, "1 ms"},     {1000, 1, "1 ms"},
                        {1999.4, 1, "1 ms"},    {1999.6, 2, "2 ms"},   {12345, 12, "12 ms"},
                        {4294967295.0, 4294967, "4294967 ms"}};
  for (const auto& c : cases) {
    EXPECT_EQ(WholeMillisShown(c.micros), c.whole) << c.micros;
    EXPECT_EQ(PanelTimeText(c.micros), c.text) << c.micros;
    // Never a whole figure the graph's own text contradicts.
    EXPECT_EQ(MillisText(c.micros).substr(0, MillisText(c.micros).find('.')), std::to_string(c.whole)) << c.micros;
  }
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
