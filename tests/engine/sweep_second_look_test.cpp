// The sweep's second look at rows whose echo got no answer, through fakes of the ICMP
// socket, the ARP socket, the TCP prober, the route table and the neighbour table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/echo_status.h"
#include "core/liveness.h"
#include "tests/engine/sweep_harness.h"

namespace korvane {
namespace {

using testing::FakeLinkState;
using testing::Harness;
using testing::Ip;
using testing::kMs;
using testing::Range;
using testing::Settle;

constexpr int kLan = 2;     // the interface of the directly connected 10.0.0.0/24
const std::array<std::uint8_t, 6> kMacA{0x02, 0x00, 0x00, 0x00, 0x00, 0x0A};
const std::array<std::uint8_t, 6> kMacB{0x02, 0x00, 0x00, 0x00, 0x00, 0x0B};

RouteEntry Route(std::uint32_t destination, int prefix, bool gateway) {
  RouteEntry r;
  r.Destination = IpAddress::V4(destination);
  r.PrefixLength = prefix;
  r.HasGateway = gateway;
  r.InterfaceIndex = kLan;
  return r;
}

// 10.0.0.0/24 on the link; 10.0.1.0/24 (and everything else) behind a router.
std::vector<RouteEntry> LabRoutes() { return {Route(0x0A000000, 24, false), Route(0, 0, true)}; }

IpAddress Far(int last) { return IpAddress::V4(0x0A000100u | static_cast<std::uint32_t>(last)); }

SweepEngineConfig FindAll(bool arp = true, bool tcp = true) {
  SweepEngineConfig config;
  config.Settings.RatePerSecond = 1000;
  config.Liveness.Arp = arp;
  config.Liveness.Tcp = tcp;
  config.ReadRoutes = [] { return Result<std::vector<RouteEntry>>(LabRoutes()); };
  return config;
}

// Runs a sweep of `addresses` to its end (bounded) and says whether it ended.
bool RunSweep(Harness& h, const std::vector<IpAddress>& addresses, std::int64_t forNs = 6000 * kMs) {
  if (!h.engine->Start(addresses)) return false;
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();
  h.RunTo(t0 + forNs);
  return Settle([&] { return h.allDone; });
}

TEST(SweepSecondLook, ArpFindsHostsOnTheLinkThatIgnoreEcho) {
  Harness h(FindAll());
  h.net->autoReply[Ip(1)] = 2 * kMs;  // answers echo (and ARP, but is never asked)
  h.link->arpAnswers[Ip(1)] = kMacB;
  h.link->arpAnswers[Ip(2)] = kMacA;  // ignores echo, answers ARP
  // Ip(3) is nobody. Ip(4) answers only after the wait: too late.
  h.link->arpAnswers[Ip(4)] = kMacA;
  h.link->arpReplyAfterNs = 1 * kMs;
  ASSERT_TRUE(h.engine->Start(Range(4)));
  EXPECT_EQ(h.engine->LinkMode(), ArpMode::Requests);
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();
  // Ip(4)'s replies come 150 ms after each request, past the adaptive 100 ms.
  h.RunTo(t0 + 5 * kMs);
  h.link->arpAnswers.erase(Ip(4));
  h.RunTo(t0 + 6000 * kMs);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));

  ASSERT_EQ(h.rows.size(), 4u);
  EXPECT_EQ(h.rows[0].Via, "echo");
  EXPECT_EQ(h.rows[0].Ttl, 64u);
  EXPECT_EQ(h.rows[1].Outcome, SweepOutcome::Reply);
  EXPECT_EQ(h.rows[1].Via, "arp");
  EXPECT_EQ(h.rows[1].Live.Mac, "02-00-00-00-00-0A");
  EXPECT_EQ(h.rows[1].Live.Host, "host-10.0.0.2");  // the lookups run for it as for an echo
  EXPECT_EQ(h.rows[1].Ttl, 0u);
  EXPECT_EQ(h.rows[1].Microseconds, 1000);
  EXPECT_TRUE(h.rows[1].RoundTripKnown);
  EXPECT_EQ(h.rows[2].Outcome, SweepOutcome::Timeout);
  EXPECT_EQ(h.rows[3].Outcome, SweepOutcome::Timeout);
  // Only rows without an echo reply are asked; the silent one twice, on the link's
  // interface; the one that answered once.
  EXPECT_EQ(h.link->ArpTo(Ip(1)), 0);
  EXPECT_EQ(h.link->ArpTo(Ip(2)), 1);
  EXPECT_EQ(h.link->ArpTo(Ip(3)), 2);
  for (const auto& sent : h.link->arpSent) EXPECT_EQ(sent.Interface, kLan);
  EXPECT_EQ(h.rowSignals, 4);
}

TEST(SweepSecondLook, AnArpReplyFromAnotherLinkOrALateOneChangesNothing) {
  struct Case {
    const char* name;
    int replyInterface;
    std::int64_t replyAfterNs;
    bool found;
  };
  const Case cases[] = {
      {"on the link asked", kLan, 1 * kMs, true},
      {"from another link", kLan + 1, 1 * kMs, false},
      {"after the wait", kLan, 400 * kMs, false},
  };
  for (const Case& c : cases) {
    Harness h(FindAll());
    h.net->autoReply[Ip(1)] = 1 * kMs;  // sets the adaptive wait to 100 ms
    h.link->arpAnswers[Ip(2)] = kMacA;
    h.link->arpReplyInterface = c.replyInterface;
    h.link->arpReplyAfterNs = c.replyAfterNs;
    ASSERT_TRUE(RunSweep(h, Range(2))) << c.name;
    EXPECT_EQ(h.rows[1].Outcome == SweepOutcome::Reply, c.found) << c.name;
    EXPECT_EQ(h.rows[1].Live.Mac.empty(), !c.found) << c.name;
  }
}

TEST(SweepSecondLook, TcpFindsHostsBehindARouterByConnectionOrRefusal) {
  Harness h(FindAll());
  h.net->autoReply[Far(1)] = 5 * kMs;                                  // answers echo
  h.link->tcpAnswers[{Far(1), 443}] = {TcpAnswer::Connected};
  h.link->tcpAnswers[{Far(2), 443}] = {TcpAnswer::Connected};          // a web server
  h.link->tcpAnswers[{Far(3), 22}] = {TcpAnswer::Refused};             // 22 closed, the rest silent
  for (std::uint16_t port : DefaultTcpPorts())                         // a filter refuses all
    h.link->tcpAnswers[{Far(4), port}] = {TcpAnswer::Unreachable, EchoStatus::DestHostUnreachable, 3 * 256 + 13};
  // Far(5) is silence itself.
  ASSERT_TRUE(RunSweep(h, {Far(1), Far(2), Far(3), Far(4), Far(5)}));

  ASSERT_EQ(h.rows.size(), 5u);
  EXPECT_EQ(h.rows[0].Via, "echo");
  EXPECT_EQ(h.rows[1].Via, "tcp:443");
  EXPECT_EQ(h.rows[1].Microseconds, 2000);
  EXPECT_EQ(h.rows[2].Via, "tcp-rst:22");
  EXPECT_EQ(h.rows[3].Outcome, SweepOutcome::Error);
  EXPECT_EQ(SweepReasonText(h.rows[3].Outcome, h.rows[3].Status, h.rows[3].Icmp), "administratively prohibited");
  EXPECT_EQ(h.rows[4].Outcome, SweepOutcome::Timeout);
  // No connect to the host that answered echo; every port of the hosts that never
  // answered, once; a host that answered is asked no more (its later ports, still
  // queued behind the rate, are not sent).
  EXPECT_EQ(h.link->TcpTo(Far(1)), 0);
  EXPECT_EQ(h.link->TcpTo(Far(4)), 5);
  EXPECT_EQ(h.link->TcpTo(Far(5)), 5);
  EXPECT_LT(h.link->TcpTo(Far(2)), 5);
  EXPECT_GE(h.link->TcpTo(Far(3)), 3);  // 22 is the third port
  EXPECT_LT(h.link->TcpTo(Far(3)), 5);
  // No ARP behind a router.
  EXPECT_TRUE(h.link->arpSent.empty());
  // Every connect of a settled row is given up.
  std::set<std::pair<std::int32_t, std::int32_t>> dropped(h.link->tcpDropped.begin(), h.link->tcpDropped.end());
  for (std::int32_t row = 1; row <= 4; ++row)
    for (std::int32_t p = 0; p < 5; ++p) EXPECT_TRUE(dropped.count({row, p})) << row << "/" << p;
  EXPECT_FALSE(dropped.count({0, 0}));
}

// The verdict for hosts that answer echo is the plain sweep's, whatever else the second
// look finds: same rows alive, by echo, with the same figures.
TEST(SweepSecondLook, HostsThatAnswerEchoGetThePlainSweepsVerdict) {
  struct Net {
    const char* name;
    std::map<int, std::int64_t> echo;  // last octet -> reply after
    std::set<int> arp, tcp;            // also answer ARP / TCP 443
  };
  const Net nets[] = {
      {"quiet LAN", {{1, 1 * kMs}, {3, 1 * kMs}}, {1, 2, 3}, {}},
      {"slow and fast", {{1, 1 * kMs}, {2, 60 * kMs}, {4, 90 * kMs}}, {1, 2, 3, 4, 5}, {}},
      {"nothing answers", {}, {}, {}},
      {"behind a router", {{1, 20 * kMs}, {2, 30 * kMs}}, {}, {1, 2, 3}},
  };
  for (const Net& n : nets) {
    const bool routed = std::string(n.name) == "behind a router";
    std::map<std::int32_t, SweepRowResult> outcome[2];
    for (int findAll = 0; findAll < 2; ++findAll) {
      Harness h(FindAll(findAll == 1, findAll == 1));
      std::vector<IpAddress> addresses;
      for (int k = 1; k <= 6; ++k) addresses.push_back(routed ? Far(k) : Ip(k));
      for (const auto& [k, after] : n.echo) h.net->autoReply[addresses[static_cast<std::size_t>(k - 1)]] = after;
      for (int k : n.arp) h.link->arpAnswers[addresses[static_cast<std::size_t>(k - 1)]] = kMacA;
      for (int k : n.tcp) h.link->tcpAnswers[{addresses[static_cast<std::size_t>(k - 1)], 443}] = {TcpAnswer::Connected};
      ASSERT_TRUE(RunSweep(h, addresses)) << n.name;
      outcome[findAll] = h.rows;
    }
    for (std::int32_t row = 0; row < 6; ++row) {
      const SweepRowResult& plain = outcome[0][row];
      const SweepRowResult& all = outcome[1][row];
      if (plain.Outcome == SweepOutcome::Reply) {
        EXPECT_EQ(all.Outcome, SweepOutcome::Reply) << n.name << " row " << row;
        EXPECT_EQ(all.Via, "echo") << n.name << " row " << row;
        EXPECT_EQ(all.Microseconds, plain.Microseconds) << n.name << " row " << row;
        EXPECT_EQ(all.Ttl, plain.Ttl) << n.name << " row " << row;
      } else {
        // Without an echo reply the second look may find more; it never loses a row.
        EXPECT_TRUE(all.Outcome != SweepOutcome::Reply || all.Via != "echo") << n.name << " row " << row;
      }
    }
  }
}

// The second look starts when the first echo's wait is over, beside the retry; a row
// whose first echo was lost is still found by its retry, even when the second look has
// given up on it already.
TEST(SweepSecondLook, TheRetryStillCountsBesideTheSecondLook) {
  for (const bool routed : {false, true}) {
    Harness h(FindAll());
    const IpAddress host = routed ? Far(1) : Ip(1);
    // Behind the router a filter refuses every port at once: the second look is over
    // long before the retry's answer comes.
    for (std::uint16_t port : DefaultTcpPorts())
      h.link->tcpAnswers[{host, port}] = {TcpAnswer::Unreachable, EchoStatus::DestHostUnreachable, 3 * 256 + 13};
    ASSERT_TRUE(h.engine->Start({host}));
    const std::int64_t t0 = h.net->nowNs;
    h.engine->Tick();
    // No reply to the first echo; at its time-out (1000 ms, nothing measured yet) the
    // second look asks at once, and the retry goes too.
    h.RunTo(t0 + 1001 * kMs);
    ASSERT_EQ(h.net->SentTo(host), 2) << routed;
    EXPECT_EQ(routed ? h.link->TcpTo(host) : h.link->ArpTo(host), 1) << routed;
    h.RunTo(t0 + 1100 * kMs);
    EXPECT_EQ(h.rowSignals, 0) << routed;  // not dead while the retry may still be answered
    h.net->Reply(host, SweepSequenceStride, t0 + 1500 * kMs);  // the retry is answered late
    h.RunTo(t0 + 3000 * kMs);
    ASSERT_TRUE(Settle([&] { return h.allDone; })) << routed;
    EXPECT_EQ(h.rows[0].Outcome, SweepOutcome::Reply) << routed;
    EXPECT_EQ(h.rows[0].Via, "echo") << routed;
    EXPECT_EQ(h.rowSignals, 1) << routed;
  }
}

TEST(SweepSecondLook, EchoesArpAndConnectsShareOneRate) {
  SweepEngineConfig config = FindAll();
  config.Settings.RatePerSecond = 500;
  Harness h(config);
  std::vector<IpAddress> addresses;
  for (int k = 1; k <= 40; ++k) addresses.push_back(k % 2 ? Ip(k) : Far(k));  // nothing answers
  ASSERT_TRUE(RunSweep(h, addresses));
  std::vector<std::int64_t> sends;
  for (const auto& s : h.net->sent) sends.push_back(s.AtNs);
  for (const auto& s : h.link->arpSent) sends.push_back(s.AtNs);
  for (const auto& s : h.link->tcpSent) sends.push_back(s.AtNs);
  std::sort(sends.begin(), sends.end());
  // 40 first echoes, 40 retries, 20 rows * 2 ARP requests, 20 rows * 5 connects.
  ASSERT_EQ(sends.size(), 40u + 40u + 40u + 100u);
  // At 500 a second, no two sends closer than 2 ms (the clock moves in 1 ms steps).
  for (std::size_t i = 1; i < sends.size(); ++i) EXPECT_GE(sends[i] - sends[i - 1], 2 * kMs) << i;
}

TEST(SweepSecondLook, WithoutACapabilityTheNeighbourTableTells) {
  SweepEngineConfig config = FindAll(true, false);
  config.NeighbourBatchRows = 3;
  int reads = 0;
  auto entry = [](int last, NeighbourState state, int interfaceIndex, bool mac) {
    Neighbour n;
    n.Address = Ip(last);
    n.InterfaceIndex = interfaceIndex;
    n.State = state;
    if (mac) n.LinkAddress = {0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(last)};
    return n;
  };
  config.ReadNeighbours = [&] {
    ++reads;
    return Result<std::vector<Neighbour>>(std::vector<Neighbour>{
        entry(2, NeighbourState::Reachable, kLan, true),
        entry(3, NeighbourState::Failed, kLan, false),
        entry(4, NeighbourState::Incomplete, kLan, false),
        entry(5, NeighbourState::Stale, kLan, true),
        entry(6, NeighbourState::Reachable, kLan + 1, true),  // another link's 10.0.0.6
        entry(7, NeighbourState::Delay, kLan, true),
    });
  };
  Harness h(config);
  h.link->arpOpenFails = true;
  h.net->autoReply[Ip(1)] = 1 * kMs;
  ASSERT_TRUE(RunSweep(h, Range(7), 12000 * kMs));
  EXPECT_EQ(h.engine->LinkMode(), ArpMode::NeighbourTable);
  EXPECT_TRUE(h.link->arpSent.empty());
  EXPECT_GE(reads, 1);
  const std::map<int, bool> alive = {{1, true}, {2, true}, {3, false}, {4, false}, {5, true}, {6, false}, {7, true}};
  for (const auto& [k, expected] : alive) {
    const SweepRowResult& row = h.rows[k - 1];
    EXPECT_EQ(row.Outcome == SweepOutcome::Reply, expected) << "10.0.0." << k;
    if (expected && k != 1) {
      EXPECT_EQ(row.Via, "arp") << k;
      EXPECT_FALSE(row.RoundTripKnown) << k;
      EXPECT_EQ(row.Live.Mac, "02-00-00-00-00-0" + std::to_string(k)) << k;
    }
  }
  // Three first echoes per 3.5 s window, so the kernel's table is never flooded.
  std::vector<std::int64_t> firsts;
  for (const auto& s : h.net->sent)
    if (s.Sequence < SweepSequenceStride) firsts.push_back(s.AtNs);
  ASSERT_EQ(firsts.size(), 7u);
  EXPECT_GE(firsts[3] - firsts[0], 3500 * kMs);
  EXPECT_GE(firsts[6] - firsts[3], 3500 * kMs);
}

TEST(SweepSecondLook, TheWaitFollowsTheRoundTripsUnlessFixed) {
  struct Case {
    bool adaptive;
    std::int64_t retryAfterNs;  // from a silent row's first echo to its retry
  };
  for (const Case c : {Case{true, 100 * kMs}, Case{false, 1000 * kMs}}) {
    SweepEngineConfig config;
    config.Settings.RatePerSecond = 1000;
    config.Liveness.AdaptiveTimeout = c.adaptive;
    Harness h(config);
    h.net->autoReply[Ip(1)] = 2 * kMs;
    ASSERT_TRUE(RunSweep(h, Range(2), 3000 * kMs));
    std::vector<std::int64_t> toSilent;
    for (const auto& s : h.net->sent)
      if (s.Address == Ip(2)) toSilent.push_back(s.AtNs);
    ASSERT_EQ(toSilent.size(), 2u) << c.adaptive;
    EXPECT_GE(toSilent[1] - toSilent[0], c.retryAfterNs) << c.adaptive;
    EXPECT_LE(toSilent[1] - toSilent[0], c.retryAfterNs + 2 * kMs) << c.adaptive;
    EXPECT_EQ(h.rows[1].Outcome, SweepOutcome::Timeout);
  }
}

TEST(SweepSecondLook, StopEndsTheSecondLookToo) {
  Harness h(FindAll());
  ASSERT_TRUE(h.engine->Start({Ip(1), Far(2), Ip(3)}));
  const std::int64_t t0 = h.net->nowNs;
  h.engine->Tick();
  // Past the echoes and into the second look (first echoes wait 1000 ms, twice).
  h.RunTo(t0 + 2010 * kMs);
  ASSERT_FALSE(h.link->arpSent.empty());
  h.engine->Stop();
  h.RunTo(t0 + 4000 * kMs);
  ASSERT_TRUE(Settle([&] { return h.allDone; }));
  EXPECT_EQ(h.rows.size(), 3u);
  for (const auto& [row, r] : h.rows) EXPECT_NE(r.Outcome, SweepOutcome::Reply) << row;
}

TEST(SweepSecondLook, NoRouteTableMeansNoSecondLookAndSaysSo) {
  SweepEngineConfig config = FindAll();
  config.ReadRoutes = [] { return Result<std::vector<RouteEntry>>(Fail("cannot read the route table: EPERM")); };
  Harness h(config);
  h.link->arpAnswers[Ip(1)] = kMacA;
  ASSERT_TRUE(RunSweep(h, Range(1)));
  EXPECT_EQ(h.rows[0].Outcome, SweepOutcome::Timeout);
  EXPECT_TRUE(h.link->arpSent.empty());
  EXPECT_NE(h.engine->Notice().find("route table"), std::string::npos) << h.engine->Notice();
}

}  // namespace
}  // namespace korvane
