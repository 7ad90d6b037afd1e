// The sweep's socket on loopback: many echoes in flight on one socket, each answer
// matched to its echo by address and sequence. Both kinds of socket, where they open.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <set>
#include <utility>

#include "core/echo_status.h"
#include "platform/net/icmp_sweep_socket.h"

namespace korvane {
namespace {

const char* KindName(IcmpSocketKind kind) {
  return kind == IcmpSocketKind::Datagram ? "Datagram" : kind == IcmpSocketKind::Raw ? "Raw" : "Auto";
}

class SweepSocketOnLoopback : public ::testing::TestWithParam<IcmpSocketKind> {
 protected:
  void SetUp() override {
    if (!IcmpUnavailableReason(GetParam()).empty())
      GTEST_SKIP() << KindName(GetParam()) << " ICMP socket not available here";
  }
};

IpAddress Loopback(int last) { return IpAddress::V4(0x7F000000u | static_cast<std::uint32_t>(last)); }

TEST_P(SweepSocketOnLoopback, ManyEchoesInFlightEachAnsweredByItsOwnReply) {
  IcmpSweepSocket socket(GetParam());
  ASSERT_TRUE(socket.Open());
  ASSERT_GE(socket.Descriptor(), 0);
  // Ten echoes out before any is read: 127.0.0.1..5, twice each, distinct sequences.
  std::map<std::uint16_t, IpAddress> expected;
  const std::int64_t sentAt = socket.NowNs();
  for (int i = 0; i < 10; ++i) {
    const std::uint16_t seq = static_cast<std::uint16_t>(40000 + i * 7);
    const IpAddress to = Loopback(1 + i % 5);
    const SweepSendResult sent = socket.Send(to, seq);
    ASSERT_EQ(sent.What, SweepSendResult::Kind::Sent) << i;
    expected[seq] = to;
  }
  std::map<std::uint16_t, SweepHeard> heard;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (heard.size() < expected.size() && std::chrono::steady_clock::now() < give_up) {
    pollfd p{socket.Descriptor(), POLLIN, 0};
    ::poll(&p, 1, 100);
    SweepHeard h;
    while (socket.Read(h)) {
      // A raw socket sees other pings of the machine; ours carry our sequences.
      if (!expected.count(h.Sequence)) continue;
      EXPECT_FALSE(heard.count(h.Sequence)) << "two answers for one echo";
      heard[h.Sequence] = h;
    }
  }
  ASSERT_EQ(heard.size(), expected.size());
  for (const auto& [seq, h] : heard) {
    EXPECT_EQ(h.What, SweepHeard::Kind::Reply);
    EXPECT_EQ(h.Target, expected[seq]) << seq << ": " << h.Target.ToString();
    EXPECT_GT(h.Ttl, 0);
    EXPECT_GE(h.ArrivedNs, sentAt);
    EXPECT_LE(h.ArrivedNs, socket.NowNs());
  }
  SweepHeard none;
  EXPECT_FALSE(socket.Read(none)) << "nothing more queued";
}

TEST(IcmpSweepSocket, SendAndReadBeforeOpenDoNothing) {
  IcmpSweepSocket socket;
  EXPECT_EQ(socket.Descriptor(), -1);
  EXPECT_EQ(socket.Send(Loopback(1), 1).What, SweepSendResult::Kind::Failed);
  SweepHeard h;
  EXPECT_FALSE(socket.Read(h));
}

// An address the socket cannot send to fails at once, with nothing sent: no answer comes
// for it, while an echo to loopback sent after it is answered.
TEST_P(SweepSocketOnLoopback, AnIPv6AddressFailsAndSendsNothing) {
  IcmpSweepSocket socket(GetParam());
  ASSERT_TRUE(socket.Open());
  for (const char* text : {"::1", "::ffff:127.0.0.1", "fe80::1%lo"}) {
    const SweepSendResult sent = socket.Send(ParseIpv6(text).value(), 7);
    EXPECT_EQ(sent.What, SweepSendResult::Kind::Failed) << text;
    EXPECT_EQ(sent.Status, EchoStatus::GeneralFailure) << text;
  }
  ASSERT_EQ(socket.Send(Loopback(1), 8).What, SweepSendResult::Kind::Sent);
  std::map<std::uint16_t, SweepHeard> heard;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!heard.count(8) && std::chrono::steady_clock::now() < give_up) {
    pollfd p{socket.Descriptor(), POLLIN, 0};
    ::poll(&p, 1, 100);
    SweepHeard h;
    while (socket.Read(h))
      if (h.Sequence == 7 || h.Sequence == 8) heard[h.Sequence] = h;
  }
  ASSERT_TRUE(heard.count(8)) << "the echo to 127.0.0.1 was not answered";
  EXPECT_EQ(heard[8].Target, Loopback(1));
  EXPECT_FALSE(heard.count(7)) << "an answer came for an address that was not sent to: "
                               << heard[7].Target.ToString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SweepSocketOnLoopback,
                         ::testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw, IcmpSocketKind::Auto),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace korvane
