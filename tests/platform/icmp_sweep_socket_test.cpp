// The sweep's socket on loopback: many echoes in flight on one socket, each answer
// matched to its echo by address and sequence. Both kinds of socket, where they open.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <set>
#include <utility>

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

constexpr std::uint32_t Loopback(int last) { return 0x7F000000u | static_cast<std::uint32_t>(last); }

TEST_P(SweepSocketOnLoopback, ManyEchoesInFlightEachAnsweredByItsOwnReply) {
  IcmpSweepSocket socket(GetParam());
  ASSERT_TRUE(socket.Open());
  ASSERT_GE(socket.Descriptor(), 0);
  // Ten echoes out before any is read: 127.0.0.1..5, twice each, distinct sequences.
  std::map<std::uint16_t, std::uint32_t> expected;
  const std::int64_t sentAt = socket.NowNs();
  for (int i = 0; i < 10; ++i) {
    const std::uint16_t seq = static_cast<std::uint16_t>(40000 + i * 7);
    const std::uint32_t to = Loopback(1 + i % 5);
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
    EXPECT_EQ(h.Target, expected[seq]) << seq;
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

INSTANTIATE_TEST_SUITE_P(Kinds, SweepSocketOnLoopback,
                         ::testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw, IcmpSocketKind::Auto),
                         [](const auto& info) { return std::string(KindName(info.param)); });

}  // namespace
}  // namespace korvane
