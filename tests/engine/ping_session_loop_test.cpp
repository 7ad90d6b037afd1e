// The ping session's echo as it waits in the event loop for the probe's socket or its
// time-out: the lines and figures of each ending, late answers dropped, nothing read twice.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/echo_status.h"
#include "monitor/engine/ping_session.h"
#include "tests/engine/fakes.h"

namespace korvane {
namespace {

using testing::FakeProbe;
using testing::FakeResolver;
using testing::RecordingView;
using testing::ScriptedEcho;

class PingSessionLoopTest : public ::testing::Test {
 protected:
  FakeProbe probe;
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

// Each way an echo ends: a reply or an error read from the socket, the time-out, and an
// echo that ended as it was sent.
TEST_F(PingSessionLoopTest, RepliesTimeOutsAndRefusalsGiveTheirLinesAndFigures) {
  probe.script = {{0, 12, 64},
                  {EchoStatus::TimedOut, 0, 0},
                  {EchoStatus::DestHostUnreachable, 0, 0},
                  {EchoStatus::BadAddress, 0, 0},
                  {0, 30, 128}};
  Start("10.0.0.1");
  for (int i = 0; i < 5; ++i) Tick();
  ASSERT_EQ(view.page.size(), 6u);
  EXPECT_EQ(view.page[1], "    1.   03/14 09:26:53  10.0.0.1  time=12ms  TTL=64");
  EXPECT_NE(view.page[2].find(EchoStatusText(EchoStatus::TimedOut)), std::string::npos) << view.page[2];
  EXPECT_NE(view.page[3].find(EchoStatusText(EchoStatus::DestHostUnreachable)), std::string::npos) << view.page[3];
  EXPECT_NE(view.page[4].find(EchoStatusText(EchoStatus::BadAddress)), std::string::npos) << view.page[4];
  EXPECT_EQ(view.page[5], "    5.   03/14 09:26:53  10.0.0.1  time=30ms  TTL=128");
  EXPECT_EQ(session.Stats().Sent, 5);
  EXPECT_EQ(session.Stats().Received(), 2);
  EXPECT_EQ(session.Stats().MaxTime, 30);
  EXPECT_EQ(probe.begun, 5);
  EXPECT_EQ(probe.outstanding, 0);
}

// Stop while the answer is awaited: the session ends at once; the answer that comes later
// is read and dropped, and the next session numbers from 1 without it.
TEST_F(PingSessionLoopTest, StopWhileAwaitedDropsTheLateAnswer) {
  probe.gate.Hold();
  probe.script = {{0, 5, 64}, {0, 7, 64}};
  Start("10.0.0.1");
  session.ProbeTick();
  EXPECT_TRUE(session.EchoPending());
  session.StopPingSession();
  EXPECT_FALSE(session.SessionRunning());
  const std::vector<std::string> printed = view.printed;
  probe.gate.Open();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(view.printed, printed);
  EXPECT_EQ(session.Stats().Sent, 0);

  Start("10.0.0.2");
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
  probe.script = {{EchoStatus::TimedOut, 0, 0}};
  Tick();
  ASSERT_EQ(view.page.size(), 3u);
  EXPECT_NE(view.page[2].find(EchoStatusText(EchoStatus::TimedOut)), std::string::npos) << view.page[2];
  EXPECT_EQ(session.Stats().Received(), 1);
}

}  // namespace
}  // namespace korvane
