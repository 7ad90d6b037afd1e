// The second look's OS side: the route table's netlink parser on crafted buffers and a
// read of this machine's table (nothing sent), and TCP probes to listeners and closed
// ports on the loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <gtest/gtest.h>
#include <thread>

#include "platform/net/route_table.h"
#include "platform/net/tcp_probe.h"
#include "tests/platform/netlink_bytes.h"

namespace korvane {
namespace {

using testing::Attr;
using testing::Bytes;
using testing::kSeq;
using testing::Message;
using testing::Pad;
using testing::Put;

Bytes V4Bytes(std::uint32_t hostOrder) {
  return {static_cast<std::uint8_t>(hostOrder >> 24), static_cast<std::uint8_t>(hostOrder >> 16),
          static_cast<std::uint8_t>(hostOrder >> 8), static_cast<std::uint8_t>(hostOrder)};
}
Bytes U32(std::uint32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

Bytes RouteBody(std::uint8_t family, std::uint8_t prefix, std::uint8_t table, std::uint8_t type,
                const std::vector<Bytes>& attrs) {
  Bytes out;
  rtmsg m{};
  m.rtm_family = family;
  m.rtm_dst_len = prefix;
  m.rtm_table = table;
  m.rtm_type = type;
  Put(out, &m, sizeof m);
  Pad(out);
  for (const Bytes& a : attrs) out.insert(out.end(), a.begin(), a.end());
  return out;
}

TEST(RouteTable, ParsesRoutesOfTheLocalAndMainTables) {
  Bytes buffer;
  auto add = [&](const Bytes& m) { buffer.insert(buffer.end(), m.begin(), m.end()); };
  // 192.168.1.0/24 dev 2 src 192.168.1.10 (on the link)
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 24, RT_TABLE_MAIN, RTN_UNICAST,
                                      {Attr(RTA_DST, V4Bytes(0xC0A80100)), Attr(RTA_OIF, U32(2)),
                                       Attr(RTA_PREFSRC, V4Bytes(0xC0A8010A))})));
  // default via 192.168.1.1 dev 2 metric 100
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 0, RT_TABLE_MAIN, RTN_UNICAST,
                                      {Attr(RTA_GATEWAY, V4Bytes(0xC0A80101)), Attr(RTA_OIF, U32(2)),
                                       Attr(RTA_PRIORITY, U32(100))})));
  // local 192.168.1.10 table local
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 32, RT_TABLE_LOCAL, RTN_LOCAL,
                                      {Attr(RTA_DST, V4Bytes(0xC0A8010A)), Attr(RTA_OIF, U32(2))})));
  // Passed over: another table, IPv6, a truncated attribute, a gateway of the wrong size,
  // another request's message.
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 24, 100, RTN_UNICAST, {Attr(RTA_DST, V4Bytes(0x0A000000))})));
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET6, 64, RT_TABLE_MAIN, RTN_UNICAST, {})));
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 24, RT_TABLE_MAIN, RTN_UNICAST, {Attr(RTA_DST, V4Bytes(0x0A000000), 40)})));
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 24, RT_TABLE_MAIN, RTN_UNICAST, {Attr(RTA_GATEWAY, Bytes(3, 1))})));
  add(Message(RTM_NEWROUTE, RouteBody(AF_INET, 8, RT_TABLE_MAIN, RTN_UNICAST, {}), kSeq + 1));
  add(Message(NLMSG_DONE, U32(0)));

  std::vector<RouteEntry> routes;
  const auto part = ParseRouteMessages(buffer, kSeq, routes);
  ASSERT_TRUE(part) << part.error();
  EXPECT_TRUE(part->Done);
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[0].Destination, IpAddress::V4(0xC0A80100));
  EXPECT_EQ(routes[0].PrefixLength, 24);
  EXPECT_FALSE(routes[0].HasGateway);
  EXPECT_EQ(routes[0].InterfaceIndex, 2);
  EXPECT_EQ(routes[0].PreferredSource, IpAddress::V4(0xC0A8010A));
  EXPECT_TRUE(routes[1].HasGateway);
  EXPECT_EQ(routes[1].Priority, 100u);
  EXPECT_EQ(routes[2].Type, RouteType::Local);
  EXPECT_EQ(routes[2].Table, LocalRouteTable);
  EXPECT_EQ(ChoosePath(routes, IpAddress::V4(0xC0A80163)).What, RoutePath::Kind::OnLink);
  EXPECT_EQ(ChoosePath(routes, IpAddress::V4(0x08080808)).What, RoutePath::Kind::Gateway);

  // An error from the kernel, and a header longer than the buffer, fail.
  nlmsgerr error{};
  error.error = -EPERM;
  Bytes errorBody;
  Put(errorBody, &error, sizeof error);
  std::vector<RouteEntry> none;
  EXPECT_FALSE(ParseRouteMessages(Message(NLMSG_ERROR, errorBody), kSeq, none));
  EXPECT_FALSE(ParseRouteMessages(Message(RTM_NEWROUTE, Bytes(16, 0), kSeq, NLM_F_MULTI, 400), kSeq, none));
}

TEST(RouteTable, ThisMachinesTableHoldsTheLoopback) {
  const auto routes = ReadRouteTable();
  ASSERT_TRUE(routes) << routes.error();
  EXPECT_EQ(ChoosePath(*routes, IpAddress::V4(0x7F000001)).What, RoutePath::Kind::Local);
}

// A free loopback port, bound for the test's length: listening (a connect completes) or
// not (the kernel refuses it), and taken by nobody else meanwhile.
struct LoopbackPort {
  int fd = -1;
  std::uint16_t port = 0;
  explicit LoopbackPort(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (listening && ::listen(fd, 64) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  ~LoopbackPort() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads what the prober tells within a bounded wait.
std::vector<TcpHeard> ReadAll(TcpProber& prober, std::size_t expected) {
  std::vector<TcpHeard> heard;
  for (int i = 0; i < 500 && heard.size() < expected; ++i) {
    TcpHeard h;
    while (prober.Read(h)) heard.push_back(h);
    if (heard.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return heard;
}

TEST(TcpProber, AListenerConnectsAClosedPortRefusesBothMeanAlive) {
  LoopbackPort open(true);
  LoopbackPort closed(false);
  ASSERT_NE(open.port, 0);
  ASSERT_NE(closed.port, 0);
  EpollTcpProber prober;
  ASSERT_TRUE(prober.Open());
  const IpAddress loopback = IpAddress::V4(0x7F000001);
  ASSERT_EQ(prober.Connect(0, 0, loopback, open.port).What, SweepSendResult::Kind::Sent);
  ASSERT_EQ(prober.Connect(1, 3, loopback, closed.port).What, SweepSendResult::Kind::Sent);
  // Many at once, each told apart by its row and port.
  for (std::int32_t row = 2; row < 42; ++row)
    ASSERT_EQ(prober.Connect(row, row % 5, loopback, closed.port).What, SweepSendResult::Kind::Sent);
  const auto heard = ReadAll(prober, 42);
  ASSERT_EQ(heard.size(), 42u);
  std::map<std::int32_t, TcpHeard> byRow;
  for (const TcpHeard& h : heard) byRow[h.Row] = h;
  ASSERT_EQ(byRow.size(), 42u);
  EXPECT_EQ(byRow[0].Answer, TcpAnswer::Connected);
  EXPECT_EQ(byRow[0].PortIndex, 0);
  EXPECT_EQ(byRow[1].Answer, TcpAnswer::Refused);
  EXPECT_EQ(byRow[1].PortIndex, 3);
  for (std::int32_t row = 2; row < 42; ++row) {
    EXPECT_EQ(byRow[row].Answer, TcpAnswer::Refused) << row;
    EXPECT_EQ(byRow[row].PortIndex, row % 5) << row;
  }
  // Nothing more is told, and a dropped connect stays silent.
  prober.Drop(0, 0);
  TcpHeard more;
  EXPECT_FALSE(prober.Read(more));
}

TEST(TcpProber, NothingWithoutOpenAndNoIpv6Yet) {
  EpollTcpProber prober;
  EXPECT_EQ(prober.Connect(0, 0, IpAddress::V4(0x7F000001), 80).What, SweepSendResult::Kind::Failed);
  ASSERT_TRUE(prober.Open());
  EXPECT_EQ(prober.Connect(0, 0, ParseIpAddress("::1").value(), 80).What, SweepSendResult::Kind::Failed);
  TcpHeard heard;
  EXPECT_FALSE(prober.Read(heard));
}

}  // namespace
}  // namespace korvane
