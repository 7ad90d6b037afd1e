// Which path an address takes, the adaptive wait, the TCP port list, and the second
// look's bookkeeping.
#include <gtest/gtest.h>

#include "core/echo_status.h"
#include "core/liveness.h"
#include "core/liveness_plan.h"

namespace korvane {
namespace {

constexpr std::int64_t kMs = 1'000'000;

IpAddress V4(const char* text) { return ParseDottedV4(text).value(); }

RouteEntry Route(const char* destination, int prefix, bool gateway, int interfaceIndex,
                 RouteType type = RouteType::Unicast, std::uint32_t table = MainRouteTable,
                 std::uint32_t priority = 0) {
  RouteEntry r;
  r.Destination = V4(destination);
  r.PrefixLength = prefix;
  r.HasGateway = gateway;
  r.InterfaceIndex = interfaceIndex;
  r.Type = type;
  r.Table = table;
  r.Priority = priority;
  return r;
}

TEST(ChoosePath, LongestPrefixOfTheLocalThenTheMainTable) {
  const std::vector<RouteEntry> routes = {
      Route("0.0.0.0", 0, true, 2),                    // default via a router on eth (2)
      Route("192.168.1.0", 24, false, 2),              // the LAN, on the link
      Route("10.8.0.0", 16, true, 3),                  // a VPN's networks, through its gateway
      Route("10.8.5.0", 24, false, 4),                 // ... but this one is on another link
      Route("172.16.0.0", 12, false, 5, RouteType::Unicast, MainRouteTable, 200),
      Route("172.16.0.0", 12, true, 6, RouteType::Unicast, MainRouteTable, 100),  // lower metric wins
      Route("203.0.113.0", 24, false, 0, RouteType::Unreachable),
      Route("192.168.1.10", 32, false, 2, RouteType::Local, LocalRouteTable),
      Route("192.168.1.255", 32, false, 2, RouteType::Broadcast, LocalRouteTable),
      Route("127.0.0.0", 8, false, 1, RouteType::Local, LocalRouteTable),
      Route("192.168.7.0", 24, false, 9, RouteType::Unicast, 100),  // another table: not consulted
  };
  struct Case {
    const char* address;
    RoutePath::Kind kind;
    int interfaceIndex;
  };
  const Case cases[] = {
      {"192.168.1.20", RoutePath::Kind::OnLink, 2},
      {"192.168.1.10", RoutePath::Kind::Local, 2},   // our own address
      {"192.168.1.255", RoutePath::Kind::Local, 2},  // the LAN's broadcast
      {"127.0.0.5", RoutePath::Kind::Local, 1},
      {"8.8.8.8", RoutePath::Kind::Gateway, 2},
      {"10.8.1.1", RoutePath::Kind::Gateway, 3},
      {"10.8.5.7", RoutePath::Kind::OnLink, 4},
      {"172.20.0.1", RoutePath::Kind::Gateway, 6},
      {"203.0.113.9", RoutePath::Kind::None, 0},
      {"192.168.7.1", RoutePath::Kind::Gateway, 2},  // the default route, not table 100
  };
  for (const Case& c : cases) {
    const RoutePath path = ChoosePath(routes, V4(c.address));
    EXPECT_EQ(path.What, c.kind) << c.address;
    EXPECT_EQ(path.InterfaceIndex, c.interfaceIndex) << c.address;
  }
  // No default route: what no prefix holds has no path; IPv6 has none here either.
  EXPECT_EQ(ChoosePath({routes[1]}, V4("8.8.8.8")).What, RoutePath::Kind::None);
  EXPECT_EQ(ChoosePath(routes, ParseIpAddress("fd77::1").value()).What, RoutePath::Kind::None);
}

TEST(RttEstimator, FollowsRfc6298WithinTheFloorAndTheCap) {
  constexpr std::int64_t cap = 1000 * kMs;
  RttEstimator none;
  EXPECT_EQ(none.TimeoutNs(cap), cap);  // nothing measured: the whole wait

  // A LAN: 0.2 ms round trips come down to the 100 ms floor.
  RttEstimator lan;
  for (int i = 0; i < 5; ++i) lan.Observe(200'000);
  EXPECT_EQ(lan.TimeoutNs(cap), MinAdaptiveTimeoutNs);

  // First sample R: SRTT = R, RTTVAR = R/2, so the wait is 3R.
  RttEstimator wan;
  wan.Observe(80 * kMs);
  EXPECT_EQ(wan.SmoothedNs(), 80 * kMs);
  EXPECT_EQ(wan.VariationNs(), 40 * kMs);
  EXPECT_EQ(wan.TimeoutNs(cap), 240 * kMs);
  // Second sample 120 ms: RTTVAR = 3/4*40 + 1/4*|80-120| = 40, SRTT = 7/8*80 + 1/8*120 = 85.
  wan.Observe(120 * kMs);
  EXPECT_EQ(wan.SmoothedNs(), 85 * kMs);
  EXPECT_EQ(wan.VariationNs(), 40 * kMs);
  EXPECT_EQ(wan.TimeoutNs(cap), 245 * kMs);
  // A far link is capped at the user's time-out.
  RttEstimator far;
  far.Observe(600 * kMs);
  EXPECT_EQ(far.TimeoutNs(cap), cap);
  EXPECT_EQ(far.TimeoutNs(50 * kMs), 50 * kMs);  // a cap below the floor still holds
}

TEST(TcpPorts, ParsedInOrderWithoutRepeats) {
  EXPECT_EQ(DefaultTcpPorts(), (std::vector<std::uint16_t>{443, 80, 22, 445, 3389}));
  struct Case {
    const char* text;
    std::vector<std::uint16_t> ports;  // empty: refused
  };
  const Case cases[] = {
      {"443", {443}},
      {"22,80, 443 ", {22, 80, 443}},
      {"80,80,22", {80, 22}},
      {"65535,1", {65535, 1}},
      {"", {}},
      {"0", {}},
      {"65536", {}},
      {"80,,22", {}},
      {"80;22", {}},
      {"-1", {}},
      {"http", {}},
      {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", {}},
  };
  for (const Case& c : cases) {
    const auto ports = ParseTcpPorts(c.text);
    if (c.ports.empty()) {
      EXPECT_FALSE(ports) << c.text;
    } else {
      ASSERT_TRUE(ports) << c.text << ": " << ports.error();
      EXPECT_EQ(*ports, c.ports) << c.text;
    }
  }
  EXPECT_EQ(ViaTcp(443, false), "tcp:443");
  EXPECT_EQ(ViaTcp(22, true), "tcp-rst:22");
}

// --- LivenessPlan -----------------------------------------------------------------------

constexpr std::int64_t kWait = 100 * kMs;

// Sends whatever the plan has queued at `now`.
std::vector<ProbeSend> SendAll(LivenessPlan& plan, std::int64_t now) {
  std::vector<ProbeSend> sent;
  for (int i = 0; i < 1000; ++i) {
    const auto next = plan.Next();
    if (!next) break;
    plan.CommitSend(*next, now);
    sent.push_back(*next);
  }
  return sent;
}

TEST(LivenessPlan, ArpReplyWithinTheWaitFindsTheHostLateOnesChangeNothing) {
  LivenessPlan plan(4, 5);
  plan.StartArp(1);
  plan.StartArp(2);
  plan.StartArp(1);  // once only
  const auto sent = SendAll(plan, 0);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], (ProbeSend{1, ProbeKind::Arp, -1}));
  // Row 1 answers after 2 ms; a second reply is a duplicate.
  const auto done = plan.OnArpReply(1, 2 * kMs, kWait);
  ASSERT_TRUE(done);
  EXPECT_TRUE(done->Alive);
  EXPECT_EQ(done->RoundTripNs, 2 * kMs);
  EXPECT_FALSE(plan.OnArpReply(1, 3 * kMs, kWait));
  // A reply for a row never asked about, and one after the wait, change nothing.
  EXPECT_FALSE(plan.OnArpReply(3, 3 * kMs, kWait));
  EXPECT_FALSE(plan.OnArpReply(2, kWait + 1, kWait));
  // Row 2 is asked again once, then given up.
  EXPECT_TRUE(plan.Expire(kWait, kWait).empty());
  ASSERT_EQ(SendAll(plan, kWait).size(), 1u);
  EXPECT_FALSE(plan.OnArpReply(2, kWait - 1, kWait));  // before the retry left: not its answer
  const auto over = plan.Expire(2 * kWait, kWait);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].Row, 2);
  EXPECT_FALSE(over[0].Alive);
  EXPECT_TRUE(plan.Idle());
  EXPECT_FALSE(plan.OnArpReply(2, 2 * kWait, kWait));  // late: the row is over
}

TEST(LivenessPlan, TcpAnswersSettleTheRow) {
  struct Case {
    const char* name;
    TcpAnswer answer;
    bool alive;
    bool refused;
    std::int32_t status, icmp;
  };
  const Case cases[] = {
      {"connected", TcpAnswer::Connected, true, false, 0, -1},
      {"refused is alive", TcpAnswer::Refused, true, true, 0, -1},
  };
  for (const Case& c : cases) {
    LivenessPlan plan(3, 3);
    plan.StartTcp(2);
    const auto sent = SendAll(plan, 10 * kMs);
    ASSERT_EQ(sent.size(), 3u) << c.name;  // every port at once
    EXPECT_EQ(plan.OpenPorts(2), (std::vector<std::int32_t>{0, 1, 2}));
    const auto done = plan.OnTcp(2, 1, c.answer, 14 * kMs);
    ASSERT_TRUE(done) << c.name;
    EXPECT_EQ(done->Alive, c.alive) << c.name;
    EXPECT_EQ(done->Refused, c.refused) << c.name;
    EXPECT_EQ(done->PortIndex, 1) << c.name;
    EXPECT_EQ(done->RoundTripNs, 4 * kMs) << c.name;
    // The other ports' answers come too late to matter.
    EXPECT_FALSE(plan.OnTcp(2, 0, TcpAnswer::Connected, 15 * kMs)) << c.name;
    EXPECT_TRUE(plan.Expire(10 * kMs + kWait, kWait).empty()) << c.name;
    EXPECT_TRUE(plan.Idle()) << c.name;
  }
}

TEST(LivenessPlan, ATcpRowWithoutAnswerEndsDeadWithTheMostTellingReason) {
  // Two ports time out, one meets an admin-prohibited: the row is dead with that.
  LivenessPlan plan(1, 3);
  plan.StartTcp(0);
  SendAll(plan, 0);
  EXPECT_FALSE(plan.OnTcp(0, 2, TcpAnswer::Unreachable, kMs, EchoStatus::DestHostUnreachable, 3 * 256 + 13));
  const auto over = plan.Expire(kWait, kWait);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_FALSE(over[0].Alive);
  EXPECT_EQ(over[0].Status, EchoStatus::DestHostUnreachable);
  EXPECT_EQ(over[0].Icmp, 3 * 256 + 13);

  // Every port unreachable: the row ends at the last answer, before any time-out.
  LivenessPlan quick(1, 2);
  quick.StartTcp(0);
  SendAll(quick, 0);
  EXPECT_FALSE(quick.OnTcp(0, 0, TcpAnswer::Unreachable, kMs, EchoStatus::DestHostUnreachable, 3 * 256 + 1));
  const auto done = quick.OnTcp(0, 1, TcpAnswer::Unreachable, kMs, EchoStatus::DestHostUnreachable, 3 * 256 + 1);
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->Alive);
  EXPECT_EQ(done->Icmp, 3 * 256 + 1);

  // A local failure to connect counts as that port's end.
  LivenessPlan failing(1, 1);
  failing.StartTcp(0);
  const auto next = failing.Next();
  ASSERT_TRUE(next);
  const auto failed = failing.CommitSendError(*next, EchoStatus::DestNetUnreachable);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Status, EchoStatus::DestNetUnreachable);
  EXPECT_TRUE(failing.Idle());
}

TEST(LivenessPlan, StopSendingEndsWhatWaitsAndLetsWhatFliesFinish) {
  LivenessPlan plan(3, 2);
  plan.StartArp(0);
  plan.StartTcp(1);
  // Row 0's request and one of row 1's ports leave; then the user stops.
  plan.CommitSend(*plan.Next(), 0);
  plan.CommitSend(*plan.Next(), 0);
  plan.StartTcp(2);
  const auto stopped = plan.StopSending();
  ASSERT_EQ(stopped.size(), 1u);  // row 2 never sent anything; row 1 has a port in flight
  EXPECT_EQ(stopped[0].Row, 2);
  EXPECT_FALSE(plan.Next());
  const auto over = plan.Expire(kWait, kWait);
  ASSERT_EQ(over.size(), 2u);  // row 0 gets no retry after the stop; row 1's port expires
  EXPECT_TRUE(plan.Idle());
}

}  // namespace
}  // namespace korvane
