// The ping session with a probe whose echoes wait in the event loop rather than on a
// helper thread: the same lines and figures, late answers dropped, nothing read twice.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/echo_status.h"
#include "monitor/ping_session.h"
#include "tests/engine/fakes.h"

namespace korvane {
namespace {

using testing::FakeResolver;
using testing::RecordingView;
using testing::ScriptedEcho;

// Answers come as datagrams over a socket pair: the test decides when each is written,
// the session sees its socket become readable as it would a real ICMP socket. Each
// datagram carries the number of the echo it answers.
class LoopProbe : public EchoProbe, public AsyncEchoProbe {
 public:
  LoopProbe() { ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_); }
  ~LoopProbe() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  std::deque<ScriptedEcho> script;  // what each echo comes to; empty: a 1 ms reply
  bool autoAnswer = true;           // replies are written as the echo goes out
  int begun = 0, reads = 0;
  std::vector<std::string> addresses;

  // Writes the answer to echo `number` (1 = the first this probe sent).
  void Answer(int number) { ::send(fds_[1], &number, sizeof number, 0); }

  std::int32_t SendEcho(const std::string&, const std::string&, std::int32_t, EchoReplyBuffer& record) override {
    ADD_FAILURE() << "the threaded path was taken";
    record.Status = EchoStatus::GeneralFailure;
    return record.Status;
  }
  AsyncEchoProbe* Async() override { return this; }

  bool BeginEcho(const std::string& address, const std::string&, std::int32_t timeoutMs,
                 EchoReplyBuffer& record) override {
    ++begun;
    addresses.push_back(address);
    current_ = ScriptedEcho{0, 1, 64};
    if (!script.empty()) {
      current_ = script.front();
      script.pop_front();
    }
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (current_.status != 0 && current_.status != EchoStatus::TimedOut) {
      record.Status = current_.status;  // refused before anything went out
      return false;
    }
    if (current_.status == 0 && autoAnswer) Answer(begun);
    return true;
  }
  int SocketToWatch() const override { return fds_[0]; }
  bool ReadEcho(EchoReplyBuffer& record) override {
    ++reads;
    int number = 0;
    while (::recv(fds_[0], &number, sizeof number, 0) == static_cast<ssize_t>(sizeof number)) {
      if (number != begun) continue;  // a late answer to an earlier echo
      record.Status = 0;
      record.RoundTripTime = current_.rtt;
      record.RoundTripMicros = current_.micros ? current_.micros : current_.rtt * 1000;
      record.Ttl = current_.ttl;
      return true;
    }
    return false;
  }
  std::int32_t ExpireEcho(EchoReplyBuffer& record) override {
    auto now = std::chrono::steady_clock::now();
    if (now < deadline_)
      return static_cast<std::int32_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now).count() + 1);
    record.Status = EchoStatus::TimedOut;
    return 0;
  }

 private:
  int fds_[2] = {-1, -1};
  ScriptedEcho current_;
  std::chrono::steady_clock::time_point deadline_;
};

class PingSessionLoopTest : public ::testing::Test {
 protected:
  LoopProbe probe;
  FakeResolver resolver;
  RecordingView view;
  ProcessState shared;
  PingSession session{probe, resolver, view, shared, [] { return LocalTime{3, 14, 9, 26, 53}; }};

  void SetUp() override {
    PingSettings settings = session.Settings();
    settings.TimeoutMs = 60;
    session.SetSettings(settings);
  }
  // Runs the event loop until nothing is in flight; false after 5 s.
  bool Settle() {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (!session.EchoPending() && !session.Checking()) return true;
      if (waited.elapsed() > 5000) return false;
    }
  }
  void Run(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  void Start(const std::string& target) {
    session.StartPingSession(target);
    // Ticks are the test's own; the loop runs here for the socket, and Timer1 would add
    // echoes of its own.
    const_cast<QTimer&>(session.Timer1()).stop();
  }
  void Tick() {
    session.ProbeTick();
    ASSERT_TRUE(Settle());
  }
};

TEST_F(PingSessionLoopTest, RepliesTimeOutsAndRefusalsGiveTheirLinesAndFigures) {
  probe.script = {{0, 12, 64}, {EchoStatus::TimedOut, 0, 0}, {EchoStatus::DestHostUnreachable, 0, 0}, {0, 30, 128}};
  Start("10.0.0.1");
  for (int i = 0; i < 4; ++i) Tick();
  ASSERT_EQ(view.page.size(), 5u);
  EXPECT_EQ(view.page[1], "    1.   03/14 09:26:53  10.0.0.1  time=12ms  TTL=64");
  EXPECT_NE(view.page[2].find(EchoStatusText(EchoStatus::TimedOut)), std::string::npos) << view.page[2];
  EXPECT_NE(view.page[3].find(EchoStatusText(EchoStatus::DestHostUnreachable)), std::string::npos) << view.page[3];
  EXPECT_EQ(view.page[4], "    4.   03/14 09:26:53  10.0.0.1  time=30ms  TTL=128");
  EXPECT_EQ(session.Stats().Sent, 4);
  EXPECT_EQ(session.Stats().Received(), 2);
  EXPECT_EQ(session.Stats().MaxTime, 30);
  EXPECT_EQ(probe.begun, 4);
}

// Stop while the answer is awaited: the session ends at once; the answer that comes later
// is read and dropped, and the next session numbers from 1 without it.
TEST_F(PingSessionLoopTest, StopWhileAwaitedDropsTheLateAnswer) {
  probe.autoAnswer = false;
  probe.script = {{0, 5, 64}, {0, 7, 64}};
  Start("10.0.0.1");
  session.ProbeTick();
  EXPECT_TRUE(session.EchoPending());
  session.StopPingSession();
  EXPECT_FALSE(session.SessionRunning());
  const std::vector<std::string> printed = view.printed;
  probe.Answer(1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(view.printed, printed);
  EXPECT_EQ(session.Stats().Sent, 0);

  Start("10.0.0.2");
  probe.autoAnswer = true;
  Tick();
  ASSERT_EQ(view.page.size(), 2u);
  EXPECT_EQ(view.page[1], "    1.   03/14 09:26:53  10.0.0.2  time=7ms  TTL=64");
}

// What reaches the socket between echoes (a late duplicate) is read and dropped, once:
// the watch neither spins on it nor counts it as the next echo's answer.
TEST_F(PingSessionLoopTest, DataBetweenEchoesIsDroppedWithoutSpinning) {
  Start("10.0.0.1");
  Tick();
  const int readsAfterFirst = probe.reads;
  probe.Answer(1);  // a duplicate of the first answer
  Run(100);
  EXPECT_LE(probe.reads - readsAfterFirst, 2);
  probe.autoAnswer = false;
  probe.script = {{EchoStatus::TimedOut, 0, 0}};
  Tick();
  ASSERT_EQ(view.page.size(), 3u);
  EXPECT_NE(view.page[2].find(EchoStatusText(EchoStatus::TimedOut)), std::string::npos) << view.page[2];
  EXPECT_EQ(session.Stats().Received(), 1);
}

}  // namespace
}  // namespace korvane
