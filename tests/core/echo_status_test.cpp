/*
 * Checks how echo status codes become text and how a status and a reply record combine into an
 * outcome. EchoStatusText maps codes to fixed messages, and OutcomeOf pairs a status with an
 * EchoReplyBuffer. StatusForIcmpError and StatusForIcmp6Error turn ICMP type and code pairs into
 * those same codes.
 */
#include "core/echo_status.h"

#include <gtest/gtest.h>
#include <memory>

namespace korvane {
namespace {

TEST(EchoStatus, TextTable) {
  // 11004 and 11005 share one text, 11010 has doubled spaces, and codes outside the table, such as
  // 11024, 1 and -2, give the fallback text.
  const std::pair<int, const char*> cases[] = {
      {0, "ip success"}, {-1, "inet_addr: bad IP format"}, {11001, "ip buf too_small"},
      {11002, "ip dest net unreachable"}, {11003, "ip dest host unreachable"},
      {11004, "ip dest port unreachable"}, {11005, "ip dest port unreachable"},
      {11006, "ip no resources"}, {11007, "ip bad option"}, {11008, "ip hw_error"},
      {11009, "ip packet too_big"}, {11010, "Request  timed  out."}, {11011, "ip bad req"},
      {11012, "ip bad route"}, {11013, "ip ttl expired transit"},
      {11014, "ip ttl expired reassem"}, {11015, "ip param_problem"},
      {11016, "ip source quench"}, {11017, "ip option too_big"}, {11018, "ip bad destination"},
      {11019, "ip addr deleted"}, {11020, "ip spec mtu change"}, {11021, "ip mtu_change"},
      {11022, "ip unload"}, {11023, "ip addr added"}, {11050, "ip general failure"},
      {11255, "ip pending"}, {500, "Ping timed out"}, {11024, "unknown msg returned"},
      {1, "unknown msg returned"}, {-2, "unknown msg returned"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(EchoStatusText(code), text) << code;
}

TEST(EchoStatus, OnlySuccessContainsSuccessAndOnlyTimeoutContainsTheLogFilterText) {
  // Sweeping -1 to 11300 shows that no other message reads as success or as the time-out line a
  // log filter matches; that text has two spaces, so 500's "Ping timed out" never matches.
  for (int code = -1; code <= 11300; ++code) {
    std::string t = EchoStatusText(code);
    EXPECT_EQ(t.find("success") != std::string::npos, code == 0) << code;
    EXPECT_EQ(t.find("timed  out") != std::string::npos, code == 11010) << code;
  }
}

TEST(EchoStatus, OutcomeCarriesTheStatusAndTheRecordsNumbers) {
  auto reply = std::make_unique<EchoReplyBuffer>();
  // The record's numbers are set once and must come through unchanged for every status, failures
  // included.
  reply->RoundTripTime = 17;
  reply->RoundTripMicros = 17345;
  reply->Ttl = 63;
  struct Case { std::int32_t status; bool replied, timedOut; };
  const Case cases[] = {{EchoStatus::Success, true, false},
                        {EchoStatus::TimedOut, false, true},
                        {EchoStatus::DestHostUnreachable, false, false},
                        {EchoStatus::BadAddress, false, false},
                        {500, false, false}};  // "Ping timed out" is no time-out of an echo
  // Replied holds only for Success and TimedOut only for TimedOut, so 500 counts as neither.
  for (const auto& c : cases) {
    EchoOutcome outcome = OutcomeOf(c.status, *reply);
    EXPECT_EQ(outcome.Status, c.status);
    EXPECT_EQ(outcome.RoundTripMs, 17) << c.status;
    EXPECT_EQ(outcome.RoundTripMicros, 17345u) << c.status;
    EXPECT_EQ(outcome.Ttl, 63) << c.status;
    EXPECT_EQ(outcome.Replied(), c.replied) << c.status;
    EXPECT_EQ(outcome.TimedOut(), c.timedOut) << c.status;
  }
}

// The ICMP type and code go with the outcome only when the error that set the record's
// status is this echo's: not with a reply, a time-out or a local failure.
TEST(EchoStatus, OutcomeCarriesTheIcmpErrorOnlyWhenItEndedThisEcho) {
  auto reply = std::make_unique<EchoReplyBuffer>();
  reply->Status = EchoStatus::DestHostUnreachable;
  // Type and code are packed as type times 256 plus code, so type 1, code 3 gives 259.
  reply->Icmp = 1 * 256 + 3;  // ICMPv6 address unreachable
  struct Case { std::int32_t status; std::int32_t icmp; };
  // In these cases the ICMP value passes through only when the given status matches the record's
  // Status; a time-out, a success or a different unreachable status gets -1.
  const Case cases[] = {{EchoStatus::DestHostUnreachable, 1 * 256 + 3},
                        {EchoStatus::TimedOut, -1},
                        {EchoStatus::Success, -1},
                        {EchoStatus::DestNetUnreachable, -1}};  // a local send error after it
  for (const auto& c : cases) EXPECT_EQ(OutcomeOf(c.status, *reply).Icmp, c.icmp) << c.status;
  // With no ICMP value recorded, even a matching status gets -1.
  reply->Icmp = -1;
  EXPECT_EQ(OutcomeOf(EchoStatus::DestHostUnreachable, *reply).Icmp, -1);
}

TEST(EchoStatus, IcmpErrorMapping) {
  struct Case { int type, code, status; };
  // Several type 3 codes share one status; types 11, 12 and 4 give the TTL, parameter and
  // source-quench texts, and type 5 falls to general failure.
  const Case cases[] = {{3, 0, 11002}, {3, 1, 11003}, {3, 2, 11004}, {3, 3, 11005},
                        {3, 4, 11009}, {3, 5, 11012}, {3, 6, 11002}, {3, 7, 11003},
                        {3, 10, 11003}, {3, 13, 11003}, {11, 0, 11013}, {11, 1, 11014},
                        {12, 0, 11015}, {4, 0, 11016}, {5, 0, 11050}};
  for (const auto& c : cases)
    EXPECT_EQ(StatusForIcmpError(c.type, c.code), c.status) << c.type << "/" << c.code;
}

// ICMPv6 errors (RFC 4443) to the nearest ICMP status, so the lines read as for IPv4.
TEST(EchoStatus, Icmp6ErrorMapping) {
  struct Case { int type, code, status; const char* what; };
  // Informational types such as 128 and 137 are no error reply, so they fall to general failure
  // 11050.
  const Case cases[] = {
      {1, 0, 11002, "no route to destination"},
      {1, 1, 11003, "administratively prohibited"},
      {1, 2, 11002, "beyond the scope of the source address"},
      {1, 3, 11003, "address unreachable"},
      {1, 4, 11005, "port unreachable"},
      {1, 5, 11003, "source address failed ingress/egress policy"},
      {1, 6, 11002, "reject route"},
      {1, 7, 11003, "an error in the source routing header"},
      {2, 0, 11009, "packet too big"},
      {3, 0, 11013, "hop limit exceeded in transit"},
      {3, 1, 11014, "fragment reassembly time exceeded"},
      {4, 0, 11015, "erroneous header field"},
      {4, 1, 11015, "unrecognised next header"},
      {128, 0, 11050, "an echo request is no error"},
      {137, 0, 11050, "a redirect is no answer to an echo"},
  };
  for (const auto& c : cases) EXPECT_EQ(StatusForIcmp6Error(c.type, c.code), c.status) << c.what;
}

}  // namespace
}  // namespace korvane
