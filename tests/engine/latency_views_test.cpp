// The views that follow a ping session beside its transcript: the latency record behind
// the graph and the down/up alerts, driven through the session with a fake echo and a
// fake notifier.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "monitor/engine/latency_record.h"
#include "monitor/engine/outage_alerts.h"
#include "monitor/engine/ping_session.h"
#include "tests/engine/fakes.h"
#include "tests/engine/session_settle.h"

namespace korvane {
namespace {

using testing::SessionTime;

// Answers as the test says; with `answer` unset, it keeps the call to answer later.
class FakeNotifier : public DesktopNotifier {
 public:
  std::vector<std::string> summaries;
  std::vector<Done> pending;
  bool answerAtOnce = true;
  Status answer = Ok();
  void Notify(const std::string& summary, const std::string&, Done done) override {
    summaries.push_back(summary);
    if (answerAtOnce) done(answer);
    else pending.push_back(std::move(done));
  }
};

constexpr std::int32_t kLost = EchoStatus::TimedOut;

class LatencyViewsTest : public ::testing::Test {
 protected:
  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  testing::RecordingView view;
  ProcessState shared;
  PingSession session{probe, resolver, view, shared, [] { return LocalTime{3, 14, 9, 26, 53}; }};
  SessionTime time;  // the session's timers and steady clock; `now` is time.now
  FakeNotifier notifier;
  LatencyRecord record{session};
  OutageAlerts alerts{session, shared, &notifier};

  std::int64_t& now = time.now;

  void SetUp() override {
    now = 5000;
    time.Drive(session, probe);
    // A lost echo ends when its time-out passes, well within the 100 ms between echoes.
    PingSettings settings = session.Settings();
    settings.TimeoutMs = 20;
    session.SetSettings(settings);
  }
  void TearDown() override { probe.gate.Open(); resolver.gate.Open(); }
  void Start(const std::string& target) {
    session.StartPingSession(target);
    ASSERT_TRUE(testing::Settle(session, time));
    ASSERT_TRUE(session.SessionRunning());
  }
  // One echo per status ('r' reply of `micros`, 'x' time-out, 'u' unreachable), 100 ms apart.
  void Echoes(const std::string& outcomes, std::uint32_t micros = 250) {
    for (char c : outcomes) {
      probe.script.push_back({c == 'r' ? 0 : c == 'u' ? EchoStatus::DestHostUnreachable : kLost, 0, 64, micros});
      const std::int64_t sent = now;
      session.ProbeTick();
      ASSERT_TRUE(testing::Settle(session, time));
      now = sent + 100;
    }
  }
};

// Every view gets each echo: the single callback korvane-cli uses, and any number of
// signal followers; the time is when the echo went out, from the session start.
TEST_F(LatencyViewsTest, EchoesReachEveryViewWithTheirSendingTime) {
  std::vector<std::int64_t> callback;
  session.OnEchoRecorded = [&](const PingSession::EchoReport& r) { callback.push_back(r.SentMs); };
  std::vector<std::int64_t> followers[2];
  for (auto& f : followers)
    QObject::connect(&session, &PingSession::echoRecorded, [&f](const PingSession::EchoReport& r) { f.push_back(r.SentMs); });
  Start("10.0.0.1");  // the session starts at 5000: offsets count from there
  Echoes("rr");
  // An echo that waits for its reply keeps the time it went out.
  probe.gate.Hold();
  session.ProbeTick();
  now += 7000;
  probe.gate.Open();
  ASSERT_TRUE(testing::Settle(session, time));
  const std::vector<std::int64_t> want{0, 100, 200};
  EXPECT_EQ(callback, want);
  EXPECT_EQ(followers[0], want);
  EXPECT_EQ(followers[1], want);
  EXPECT_EQ(record.Series().Size(), 3u);
  EXPECT_EQ(record.Series().LastOffsetMs(), 200u);
}

// The record keeps microseconds (sub-ms replies apart), every failure as a loss that
// down-sampling keeps, and starts over with the next session.
TEST_F(LatencyViewsTest, RecordKeepsMicrosecondsAndLossesAndStartsOverPerSession) {
  Start("10.0.0.1");
  Echoes("r", 45);
  Echoes("r", 55);
  Echoes("xu");
  Echoes("rrrrrr", 950);
  const LatencySeries& s = record.Series();
  ASSERT_EQ(s.Size(), 10u);
  EXPECT_EQ(s.Losses(), 2u);
  EXPECT_EQ(s.At(0).Micros, 45u);
  EXPECT_EQ(s.At(1).Micros, 55u);
  // Two columns over the whole session: both losses fall in the first.
  const auto two = s.Columns(0, s.LastOffsetMs(), 2);
  EXPECT_TRUE(two[0].Lost);
  EXPECT_FALSE(two[1].Lost);
  EXPECT_EQ(two[0].MinMicros, 45u);
  EXPECT_EQ(two[0].MaxMicros, 950u);
  // One column: the loss is still there.
  EXPECT_TRUE(s.Columns(0, s.LastOffsetMs(), 1)[0].Lost);
  EXPECT_EQ(record.StatsLine(), "min 0.045  avg 0.725  max 0.950  mdev 0.390  p95 0.950 ms   loss 20.00 % (2 of 10)");

  QSignalSpy changed(&record, &LatencyRecord::changed);
  session.StopPingSession();
  EXPECT_EQ(record.Series().Size(), 10u);  // kept after Stop, until the next session
  Start("10.0.0.2");
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(record.Series().Empty());
  EXPECT_EQ(record.Rtt().Count(), 0u);
  Echoes("r", 300);
  EXPECT_EQ(record.Series().At(0).OffsetMs, 0u);
}

// Off by default; on, one "down" after three echoes in a row without reply (any
// failure), one "back up" at the next reply, none in between; named targets carry
// their address.
TEST_F(LatencyViewsTest, AlertsTellDownAndBackUpOnce) {
  Start("10.0.0.1");
  Echoes("xxxxr");
  EXPECT_TRUE(notifier.summaries.empty());  // off

  alerts.SetEnabled(true);
  QSignalSpy fallback(&alerts, &OutageAlerts::fallbackLine);
  Echoes("rxxrxuxxxxxrrr");
  EXPECT_EQ(notifier.summaries, (std::vector<std::string>{"10.0.0.1 is down", "10.0.0.1 is back up"}));
  EXPECT_EQ(fallback.count(), 0);  // the service took both

  session.StopPingSession();
  resolver.names["router.lan"] = "10.0.0.9";
  Start("router.lan");
  notifier.summaries.clear();
  Echoes("xxx");
  EXPECT_EQ(notifier.summaries, (std::vector<std::string>{"router.lan (10.0.0.9) is down"}));
}

// A new session forgets the last one's outage; turning the alerts off and on again
// counts afresh.
TEST_F(LatencyViewsTest, NewSessionAndReenablingStartAfresh) {
  alerts.SetEnabled(true);
  Start("10.0.0.1");
  Echoes("xxx");
  ASSERT_EQ(notifier.summaries.size(), 1u);
  session.StopPingSession();
  Start("10.0.0.1");
  Echoes("rxx");
  EXPECT_EQ(notifier.summaries.size(), 1u);  // no "back up" for the old outage, no new "down"
  alerts.SetEnabled(false);
  alerts.SetEnabled(true);
  Echoes("x");  // two misses before the turning on do not count
  EXPECT_EQ(notifier.summaries.size(), 1u);
  Echoes("xx");
  EXPECT_EQ(notifier.summaries.size(), 2u);
}

// Where no notification service takes the alert, now or later, it becomes a line for
// the window, with the reason.
TEST_F(LatencyViewsTest, AlertsWithoutAServiceBecomeLines) {
  alerts.SetEnabled(true);
  QSignalSpy fallback(&alerts, &OutageAlerts::fallbackLine);
  notifier.answer = Fail("no session bus");
  Start("10.0.0.1");
  Echoes("xxx");
  ASSERT_EQ(fallback.count(), 1);
  const QString line = fallback.at(0).at(0).toString();
  EXPECT_TRUE(line.contains("10.0.0.1 is down")) << line.toStdString();
  EXPECT_TRUE(line.endsWith("10.0.0.1 is down  (no desktop notification: no session bus)")) << line.toStdString();

  notifier.answerAtOnce = false;
  Echoes("r");
  ASSERT_EQ(notifier.pending.size(), 1u);
  EXPECT_EQ(fallback.count(), 1);
  notifier.pending[0](Fail("timed out"));
  ASSERT_EQ(fallback.count(), 2);
  EXPECT_TRUE(fallback.at(1).at(0).toString().contains("10.0.0.1 is back up"));

  OutageAlerts none(session, shared, nullptr);  // no notifier at all
  none.SetEnabled(true);
  QSignalSpy lines(&none, &OutageAlerts::fallbackLine);
  Echoes("xxx");
  ASSERT_EQ(lines.count(), 1);
  EXPECT_TRUE(lines.at(0).at(0).toString().endsWith("10.0.0.1 is down"));
}

}  // namespace
}  // namespace korvane
