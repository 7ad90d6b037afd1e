/*
 * Checks the text builders for ping log lines down to every space. FormatSequenceNumber pads the
 * echo number and wraps it below 10000, writing the wrapped value back to the caller. The reply
 * and failure line builders share the number-and-stamp prefix, and EchoLineText chooses between
 * them from the outcome's status. Session, rotation and unknown-host headers are pinned as fixed
 * strings.
 */
#include "core/ping_format.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The padding shrinks as digits grow: one digit gets four spaces, two get two, three get one, and
// four get none. From 10000 up the number is taken modulo 10000, e.g. 12345 → 2345, and 10000 → 0,
// printed as "    0".
TEST(PingFormat, FormatSequenceNumberPadsAndWraps) {
  struct Case { std::int32_t in; const char* text; std::int32_t after; };
  const Case cases[] = {{1, "    1", 1},     {9, "    9", 9},     {10, "  10", 10},
                        {99, "  99", 99},     {100, " 100", 100},  {999, " 999", 999},
                        {1000, "1000", 1000}, {9999, "9999", 9999}, {10000, "    0", 0},
                        {10001, "    1", 1},  {12345, "2345", 2345}, {0, "    0", 0}};
  for (const auto& c : cases) {
    std::int32_t n = c.in;
    EXPECT_EQ(FormatSequenceNumber(n), c.text) << c.in;
    EXPECT_EQ(n, c.after) << c.in;  // written back to the caller
  }
}

TEST(PingFormat, LineTexts) {
  std::int32_t seq = 7;
  std::string s = FormatSequenceNumber(seq);
  // The stamp fields are month, day, hour, minute and second, each written with two digits.
  std::string stamp = FormatTimeStamp({3, 14, 9, 26, 53});
  EXPECT_EQ(stamp, "03/14 09:26:53");
  EXPECT_EQ(ReplyLineText(s, stamp, "192.168.1.1", 12, 64),
            "    7.   03/14 09:26:53  192.168.1.1  time=12ms  TTL=64");
  // A round trip of 0 ms is written as "time<1ms" instead of "time=0ms".
  EXPECT_EQ(ReplyLineText(s, stamp, "192.168.1.1", 0, 128),
            "    7.   03/14 09:26:53  192.168.1.1  time<1ms  TTL=128");
  EXPECT_EQ(FailureLineText(s, stamp, "Request  timed  out."),
            "    7.   03/14 09:26:53  Request  timed  out.");
  EXPECT_EQ(FormatTimeStamp({12, 1, 23, 5, 0}), "12/01 23:05:00");
}

// Only Success builds a reply line from the time and TTL; every other status prints its own text.
// An unlisted status such as 500 falls back to "Ping timed out".
TEST(PingFormat, EchoLineTextFromTheOutcome) {
  struct Case { EchoOutcome outcome; const char* line; };
  const Case cases[] = {
      {{EchoStatus::Success, 12, 64}, "   12.   03/14 09:26:53  10.0.0.1  time=12ms  TTL=64"},
      {{EchoStatus::Success, 0, 255}, "   12.   03/14 09:26:53  10.0.0.1  time<1ms  TTL=255"},
      // A failure shows the status text, never the numbers the record kept.
      {{EchoStatus::TimedOut, 12, 64}, "   12.   03/14 09:26:53  Request  timed  out."},
      {{EchoStatus::DestNetUnreachable, 3, 64}, "   12.   03/14 09:26:53  ip dest net unreachable"},
      {{EchoStatus::BadAddress, 0, 0}, "   12.   03/14 09:26:53  inet_addr: bad IP format"},
      {{500, 0, 0}, "   12.   03/14 09:26:53  Ping timed out"}};
  for (const auto& c : cases)
    EXPECT_EQ(EchoLineText("   12", "03/14 09:26:53", "10.0.0.1", c.outcome), c.line) << c.outcome.Status;
}

TEST(PingFormat, HeadersAndUnknownHost) {
  EXPECT_EQ(SessionHeaderText("10.0.0.1", 32),
            " \r\n    Pinging  10.0.0.1  with 32 bytes of data:\r\n      .");
  EXPECT_EQ(RotationHeaderText(1024), "           Pinging  with -- 1024 bytes :");
  EXPECT_EQ(UnknownHostLine("nosuch"), "  Unknow  host  nosuch .");
}

}  // namespace
}  // namespace korvane
