#include "monitor/engine/ping_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

#include "tests/engine/fakes.h"
#include "tests/engine/session_settle.h"

namespace korvane {
namespace {

using testing::FakeProbe;
using testing::FakeResolver;
using testing::RecordingView;
using testing::SessionTime;

class PingSessionTest : public ::testing::Test {
 protected:
  FakeProbe probe;
  FakeResolver resolver;
  RecordingView view;
  ProcessState shared;
  std::vector<std::string> saved;
  PingSession session{probe, resolver, view, shared, [] { return LocalTime{3, 14, 9, 26, 53}; }};
  SessionTime time;  // the session's timers and steady clock

  void SetUp() override {
    time.Drive(session, probe);
    session.OnSaveTarget = [this](const std::string& t) { saved.push_back(t); };
  }
  void Change(const std::function<void(PingSettings&)>& change) {
    PingSettings settings = session.Settings();
    change(settings);
    session.SetSettings(settings);
  }
  bool Settle() { return testing::Settle(session, time); }
  // A start, with the lookup of a typed name answered.
  void Start(const std::string& textIP) {
    session.StartPingSession(textIP);
    ASSERT_TRUE(Settle());
  }
  // Ticks of Timer1, each with its echo answered or timed out.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(time.FireTick(session)) << "Timer1 is off";
      ASSERT_TRUE(Settle());
    }
  }
  void TearDown() override {
    probe.gate.Open();
    resolver.gate.Open();
  }
};

std::vector<std::string> FileLines(const QString& path) {
  QFile file(path);
  std::vector<std::string> lines;
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.isEmpty()) lines.push_back(line.trimmed().toStdString());
  return lines;
}

TEST_F(PingSessionTest, StartPrintsHeaderAndFirstTickComesAfter99msThenTheInterval) {
  Change([](PingSettings& s) { s.IntervalMs = 1500; });
  time.now = 1000;
  Start("  10.0.0.1 ");
  ASSERT_TRUE(session.SessionRunning());
  EXPECT_EQ(view.page, (std::vector<std::string>{
                           " \r\n    Pinging  10.0.0.1  with 32 bytes of data:\r\n      ."}));
  EXPECT_EQ(view.looks, (std::vector<int>{0, 1}));
  EXPECT_TRUE(time.tick.on);
  EXPECT_EQ(time.tick.due, 1099);
  EXPECT_EQ(session.Timer1().interval(), 99);
  EXPECT_EQ(session.Stats().MinTime, 9999);
  EXPECT_EQ(shared.ReportMode, ReportMode::Ping);
  EXPECT_EQ(saved, std::vector<std::string>{"  10.0.0.1 "});  // untrimmed

  probe.script = {{0, 12, 64}};
  Ticks(1);
  EXPECT_TRUE(time.tick.on);
  EXPECT_EQ(time.tick.due, 1099 + 1500);
  EXPECT_EQ(session.Timer1().interval(), 1500);
  EXPECT_EQ(view.page.back(), "    1.   03/14 09:26:53  10.0.0.1  time=12ms  TTL=64");
  EXPECT_EQ(probe.addresses, std::vector<std::string>{"10.0.0.1"});
  EXPECT_EQ(probe.payloadSizes, std::vector<std::size_t>{32});
  EXPECT_EQ(probe.timeouts, std::vector<std::int32_t>{500});
  EXPECT_EQ(session.Ring()[0].LineText.size(), 100u);
  EXPECT_EQ(session.Ring()[0].SeqNumber, 1);
  EXPECT_EQ(session.Ring()[0].RoundTripMs, 12);
}

TEST_F(PingSessionTest, StopBeforeTheFirstEchoLeavesTheIntervalForTheNextSession) {
  Change([](PingSettings& s) { s.IntervalMs = 1500; });
  Start("10.0.0.1");
  session.StopPingSession();  // while Timer1 still waits its 99 ms
  EXPECT_FALSE(time.tick.on);
  Start("10.0.0.1");
  EXPECT_EQ(time.tick.ms, 99);
  Ticks(1);
  EXPECT_EQ(time.tick.ms, 1500);
  EXPECT_EQ(session.Timer1().interval(), 1500);
}

TEST_F(PingSessionTest, SettingsChangedBeforeTheFirstEchoKeepItDueAt99ms) {
  Start("10.0.0.1");
  Change([](PingSettings& s) { s.TimeoutMs = 2000; });
  EXPECT_EQ(time.tick.ms, 99);
  Change([](PingSettings& s) { s.IntervalMs = 300; });  // a new interval applies at once
  EXPECT_TRUE(time.tick.on);
  EXPECT_EQ(time.tick.ms, 300);
  EXPECT_EQ(session.Timer1().interval(), 300);
  Ticks(1);
  EXPECT_EQ(time.tick.ms, 300);
  EXPECT_EQ(probe.timeouts, std::vector<std::int32_t>{2000});
}

TEST_F(PingSessionTest, LinesAndStatisticsOfMixedOutcomes) {
  Start("10.0.0.1");
  probe.script = {{0, 10, 64}, {11010, 0, 0}, {0, 0, 64}, {11003, 0, 0}};
  Ticks(4);
  ASSERT_EQ(view.page.size(), 5u);
  EXPECT_EQ(view.page[2], "    2.   03/14 09:26:53  Request  timed  out.");
  EXPECT_EQ(view.page[3], "    3.   03/14 09:26:53  10.0.0.1  time<1ms  TTL=64");
  EXPECT_EQ(view.page[4], "    4.   03/14 09:26:53  ip dest host unreachable");
  const PingStats& s = session.Stats();
  EXPECT_EQ(s.Sent, 4);
  EXPECT_EQ(s.Lost, 2);
  EXPECT_EQ(s.MinTime, 1);  // "<1" counts as one
  EXPECT_EQ(s.MaxTime, 10);
  EXPECT_EQ(s.AvgTime, 5);  // (10 + 1) / 2 rounded down
  // The panel shows the sub-millisecond reply as such (the exact average is 5.000 ms).
  EXPECT_EQ(view.stats, "4\r\n2\r\n2\r\n50.00 %\r\n \r\n<1 ms\r\n10 ms\r\n5 ms\r\n64\r\n \r\n \r\n");
  EXPECT_EQ(view.scrollMaximum, 4);
}

// The echo's time-out is armed with the settings' time-out as it goes out. A time-out
// that fires before the probe's own deadline waits on for the rest; one that falls due
// when no echo is out does nothing.
TEST_F(PingSessionTest, TimedOutEchoEndsAtItsDeadlineNotBefore) {
  Change([](PingSettings& s) { s.TimeoutMs = 800; });
  Start("10.0.0.1");
  probe.script = {{EchoStatus::TimedOut, 0, 0}};
  ASSERT_TRUE(time.FireTick(session));
  const std::int64_t sent = time.now;
  ASSERT_TRUE(time.timeout.on);
  EXPECT_EQ(time.timeout.due, sent + 800);
  time.now = sent + 790;  // the timer fires early
  time.timeout.on = false;
  session.EchoTimeUp();
  EXPECT_TRUE(session.EchoPending());
  ASSERT_TRUE(time.timeout.on);
  EXPECT_EQ(time.timeout.due, sent + 800);
  EXPECT_EQ(view.page.size(), 1u);
  ASSERT_TRUE(time.FireTimeout(session));
  EXPECT_FALSE(session.EchoPending());
  EXPECT_FALSE(time.timeout.on);
  EXPECT_EQ(view.page.back(), "    1.   03/14 09:26:53  Request  timed  out.");

  session.EchoTimeUp();  // no echo out
  Ticks(1);              // an answered echo switches its time-out off
  EXPECT_FALSE(time.timeout.on);
  session.EchoTimeUp();
  EXPECT_EQ(view.page.size(), 3u);
  EXPECT_EQ(session.Stats().Sent, 2);
}

TEST_F(PingSessionTest, CountLimitSendsExactlyThatManyEchoes) {
  Change([](PingSettings& s) { s.CountLimit = 4; });
  Start("10.0.0.1");
  for (int i = 0; i < 10 && session.SessionRunning(); ++i) Ticks(1);
  EXPECT_EQ(session.Stats().Sent, 4);
  EXPECT_FALSE(session.SessionRunning());
  EXPECT_FALSE(time.tick.on);
  EXPECT_EQ(probe.addresses.size(), 4u);
  EXPECT_EQ(view.scrollValue, 0);  // stop scrolls to the end of a short page
}

TEST_F(PingSessionTest, NeverStopChosenDuringALimitedSessionLetsItRunOn) {
  Change([](PingSettings& s) { s.CountLimit = 4; });
  Start("10.0.0.1");
  Ticks(2);
  Change([](PingSettings& s) { s.CountLimit = 0; });
  Ticks(5);
  EXPECT_TRUE(session.SessionRunning());
  EXPECT_EQ(session.Stats().Sent, 7);
}

TEST_F(PingSessionTest, RotatingModeSendsEachEntryFourTimesWithAHeaderBetween) {
  Change([](PingSettings& s) {
    s.Rotating = true;
    s.RotationPayloads = RotationPayloads({16, 32, 64, 1024});
    s.Payload.clear();
  });
  Start("10.0.0.1");
  EXPECT_NE(view.page[0].find("with 16 bytes of data:"), std::string::npos);
  Ticks(21);
  std::vector<std::size_t> expected;
  for (std::size_t size : {16, 32, 64, 1024, 16}) expected.insert(expected.end(), 4, size);
  expected.push_back(32);
  EXPECT_EQ(probe.payloadSizes, expected);
  // header, 4 echoes, blank, size header, 4 echoes ...
  EXPECT_EQ(view.page[5], "    ");
  EXPECT_EQ(view.page[6], "           Pinging  with -- 32 bytes :");
  EXPECT_EQ(view.page[7].substr(0, 6), "    5.");
  // The blank line's slot stays empty; the header has its own slot.
  EXPECT_EQ(session.Ring()[4].LineText, std::string(100, ' '));
  EXPECT_EQ(session.Ring()[5].LineText.substr(0, 38), "           Pinging  with -- 32 bytes :");
  EXPECT_EQ(session.Ring()[6].SeqNumber, 5);
  EXPECT_EQ(session.Pager().LineCount, 21 + 2 * 5);
}

TEST_F(PingSessionTest, RotatingModeTurnedOnMidSessionStartsWithEntryZero) {
  Start("10.0.0.1");
  Ticks(1);
  Change([](PingSettings& s) {
    s.Rotating = true;  // the menu empties the payload as it switches the mode on
    s.Payload.clear();
    s.RotationPayloads = RotationPayloads({16, 32, 64, 1024});
  });
  Ticks(5);
  // RotationTick starts at -1: four empty echoes, then entry 0 at the fifth tick.
  EXPECT_EQ(probe.payloadSizes, (std::vector<std::size_t>{32, 0, 0, 0, 0, 16}));
}

TEST_F(PingSessionTest, UnknownHostPrintsTheLineAndStartsNothing) {
  Start(" no.such.host ");
  EXPECT_FALSE(session.SessionRunning());
  EXPECT_EQ(view.page, (std::vector<std::string>{"  ", "   Checking IP address, Please wait ...",
                                                  "  ", "  Unknow  host  no.such.host ."}));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(view.stats, "");
  EXPECT_FALSE(time.tick.on);
}

TEST_F(PingSessionTest, HostNameIsResolvedAndShownInThePanel) {
  resolver.names["router"] = "10.9.8.7";
  Start("router");
  ASSERT_TRUE(session.SessionRunning());
  EXPECT_EQ(session.SessionTarget(), "10.9.8.7");
  EXPECT_EQ(shared.SessionHostText, "router");
  Ticks(1);
  EXPECT_EQ(probe.addresses, std::vector<std::string>{"10.9.8.7"});
  EXPECT_NE(view.page.back().find("  10.9.8.7  time"), std::string::npos);
  EXPECT_EQ(view.stats.substr(view.stats.rfind("\r\n") + 2), "router");
  EXPECT_EQ(session.Stats().Target, "10.9.8.7       ");
}

TEST_F(PingSessionTest, AddressTypedWithLeadingZerosIsPingedAsTyped) {
  Start("192.168.001.010");
  Ticks(1);
  // The echo goes to the parts read as decimal (never octal 010 = 8); the line shows the
  // target as typed.
  EXPECT_EQ(probe.addresses, std::vector<std::string>{"192.168.1.10"});
  EXPECT_NE(view.page.back().find("  192.168.001.010  time"), std::string::npos);
  EXPECT_EQ(shared.SessionHostText, "");
}

TEST_F(PingSessionTest, EmptyTargetPingsTheLocalAddress) {
  Start("   ");
  ASSERT_TRUE(session.SessionRunning());
  EXPECT_EQ(session.SessionTarget(), resolver.local);
  EXPECT_EQ(saved, std::vector<std::string>{"   "});  // the list skips empty entries itself
}

TEST_F(PingSessionTest, PingDuringASessionStartsAnotherInstanceAndKeepsThisOne) {
  Start("10.0.0.1");
  Ticks(2);
  Start("  10.0.0.2 ");
  EXPECT_EQ(view.instances, std::vector<std::string>{"10.0.0.2"});
  EXPECT_TRUE(session.SessionRunning());
  EXPECT_EQ(session.SessionTarget(), "10.0.0.1");
  Ticks(1);
  EXPECT_EQ(session.Stats().Sent, 3);
  EXPECT_EQ(session.NextSequence(), 4);
}

TEST_F(PingSessionTest, NewSessionStartsFresh) {
  Start("10.0.0.1");
  Ticks(3);
  session.StopPingSession();
  EXPECT_EQ(session.Stats().Sent, 3);  // kept after stop
  Start("10.0.0.2");
  EXPECT_EQ(session.Stats().Sent, 0);
  EXPECT_EQ(session.NextSequence(), 1);
  EXPECT_EQ(session.Ring()[0].SeqNumber, 0);
  Ticks(1);
  EXPECT_EQ(view.page.back().substr(0, 6), "    1.");
}

TEST_F(PingSessionTest, UnavailableProbeIsToldOnceAndNeverCountsAsAReply) {
  probe.unavailable = "cannot open an ICMP socket";
  probe.fallback = {11050, 0, 0};
  Start("10.0.0.1");
  Ticks(2);
  session.StopPingSession();
  Start("10.0.0.1");
  EXPECT_EQ(view.unavailable, std::vector<std::string>{"cannot open an ICMP socket"});
  EXPECT_EQ(view.page.size(), 1u);
  Ticks(1);
  EXPECT_EQ(view.page.back(), "    1.   03/14 09:26:53  ip general failure");
  EXPECT_EQ(session.Stats().Lost, 1);
}

TEST_F(PingSessionTest, SequenceWrapsAt10000AndPagesEvery400Lines) {
  Change([](PingSettings& s) { s.IntervalMs = 3600000; });
  Start("10.0.0.1");
  Ticks(10001);
  // Echo 10000 prints as 0 and the next as 1; the ring restarts on every page.
  EXPECT_EQ(view.printed.back().substr(0, 6), "    1.");
  EXPECT_EQ(view.printed[view.printed.size() - 2].substr(0, 6), "    0.");
  EXPECT_EQ(view.printed[view.printed.size() - 3].substr(0, 5), "9999.");
  EXPECT_EQ(session.NextSequence(), 2);
  EXPECT_EQ(view.clears, 2 + 25);  // two at the start, then lines 401, 801, ... 10001
  EXPECT_EQ(view.page.size(), 1u);  // line 10001 starts a page
  EXPECT_EQ(session.RingIndex(), 1);
  EXPECT_EQ(session.Pager().PageNumber, 26);
  EXPECT_EQ(session.Stats().Sent, 10001);
}

TEST_F(PingSessionTest, EventsRunWhileAnEchoWaitsButNoSecondStepStarts) {
  Change([](PingSettings& s) { s.IntervalMs = 100; });
  Start("10.0.0.1");
  probe.gate.Hold();  // each answer comes after four more ticks have fallen due
  int eventsDuringEcho = 0;
  for (int echo = 1; echo <= 3; ++echo) {
    ASSERT_TRUE(time.FireTick(session));
    ASSERT_TRUE(session.EchoPending());
    for (int late = 0; late < 4; ++late) {
      QMetaObject::invokeMethod(
          &session, [&] { if (probe.outstanding > 0) ++eventsDuringEcho; }, Qt::QueuedConnection);
      QCoreApplication::processEvents();
      ASSERT_TRUE(time.FireTick(session));  // falls due while the echo waits
    }
    EXPECT_EQ(probe.begun, echo);
    probe.gate.Pass();
    ASSERT_TRUE(Settle());
  }
  session.StopPingSession();
  EXPECT_EQ(session.Stats().Sent, 3);
  EXPECT_EQ(probe.begun, 3);  // the ticks that fell due meanwhile sent nothing
  EXPECT_EQ(probe.maxOutstanding, 1);
  EXPECT_EQ(eventsDuringEcho, 12);  // the thread kept handling events meanwhile
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(view.page[static_cast<std::size_t>(i)].substr(0, 6), "    " + std::to_string(i) + ".");
}

TEST_F(PingSessionTest, TranscriptScrollsFromLine24ThenFrom27OnPage2) {
  Start("10.0.0.1");
  Ticks(23);
  EXPECT_EQ(view.scrollUps, 0);
  Ticks(7);  // lines 24..30
  EXPECT_EQ(view.scrollUps, 7);
  session.StopPingSession();
  EXPECT_EQ(view.scrollMaximum, 30);
  EXPECT_EQ(view.scrollValue, 7);  // stop shows the last lines

  Start("10.0.0.1");
  view.scrollUps = 0;
  Ticks(400);
  EXPECT_EQ(view.scrollMaximum, 0);  // the 400th line of a page
  int clearsBefore = view.clears;
  Ticks(1);  // line 401: a new page, drawn at the top, without the header
  EXPECT_EQ(view.clears, clearsBefore + 1);
  EXPECT_EQ(view.page.size(), 1u);
  EXPECT_EQ(view.page[0].substr(0, 5), " 401.");
  EXPECT_EQ(session.RingIndex(), 1);  // the ring restarts with the page
  int scrollsBefore = view.scrollUps;
  Ticks(25);  // positions 2..26 of page 2 do not scroll
  EXPECT_EQ(view.scrollUps, scrollsBefore);
  Ticks(1);  // position 27 does
  EXPECT_EQ(view.scrollUps, scrollsBefore + 1);
  EXPECT_EQ(view.scrollMaximum, 27);
}

TEST_F(PingSessionTest, RotationLinesAtThePageBoundaryStayOnTheOldPage) {
  Change([](PingSettings& s) {
    s.Rotating = true;
    s.RotationPayloads = {"a", "b", "c", "d"};
  });
  Start("10.0.0.1");
  // After 4m ticks there are 4m echo lines and m - 1 rotation steps of two lines.
  Ticks(268);
  ASSERT_EQ(session.Pager().LineCount, 400);
  int clears = view.clears;
  std::size_t printedBefore = view.printed.size();
  Ticks(1);  // blank line 401 and header 402 on the old page, echo 403 on a new one
  EXPECT_EQ(view.clears, clears + 1);
  ASSERT_EQ(view.printed.size(), printedBefore + 3);
  EXPECT_EQ(view.printed[printedBefore], "    ");
  EXPECT_EQ(view.printed[printedBefore + 1], "           Pinging  with -- 1 bytes :");
  ASSERT_EQ(view.page.size(), 1u);
  EXPECT_EQ(view.page[0].substr(0, 5), " 269.");
  EXPECT_EQ(session.Pager().PageNumber, 2);
}

TEST_F(PingSessionTest, ValuesColumnBeforeAnyReplyAndWithOneLostOfThree) {
  probe.script = {{11010, 0, 0}};
  Start("10.0.0.1");
  Ticks(1);
  EXPECT_EQ(view.stats, "1\r\n0\r\n1\r\n100.00 %\r\n \r\n \r\n0 ms\r\n0 ms\r\n0\r\n \r\n \r\n");
  probe.script = {{0, 5, 64}, {0, 7, 64}};
  Ticks(2);
  EXPECT_EQ(view.stats.substr(0, 16), "3\r\n2\r\n1\r\n33.33 %");
}

// Stop while the echo still waits for its reply: the session ends before the echo does,
// and the reply that comes later prints and counts nothing.
TEST_F(PingSessionTest, StopWhileTheEchoWaitsEndsTheSessionAndDropsTheLateReply) {
  Start("10.0.0.1");
  Ticks(1);
  probe.gate.Hold();
  ASSERT_TRUE(time.FireTick(session));
  ASSERT_EQ(probe.gate.Waiting(), 1);
  EXPECT_TRUE(session.EchoPending());
  ASSERT_TRUE(time.FireTick(session));  // falls due while the echo is out: dropped
  EXPECT_EQ(probe.begun, 2);
  const std::vector<std::string> printed = view.printed;
  session.StopPingSession();
  EXPECT_EQ(probe.gate.Waiting(), 1);  // Stop returned while the echo still waits
  EXPECT_FALSE(session.SessionRunning());
  EXPECT_FALSE(time.tick.on);
  probe.gate.Open();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(view.printed, printed);
  EXPECT_EQ(session.Stats().Sent, 1);
  EXPECT_EQ(probe.addresses.size(), 2u);
  EXPECT_EQ(probe.maxOutstanding, 1);
  EXPECT_EQ(probe.outstanding, 0);  // the late answer was read
}

// Stop, then Ping at once while the stopped session's echo still waits: the new session
// has its own header and numbers from 1; nothing of the old one reaches its transcript or
// the log, and its first echo goes out once the old one has ended (one echo at a time).
TEST_F(PingSessionTest, StopThenPingWhileTheEchoWaitsStartsAFreshSession) {
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  ASSERT_TRUE(PingLog::PrepareFile(path.toStdString(), ExistingLog::Replace));
  session.Log().UseFile(path.toStdString(), LogMode::All);
  probe.script = {{0, 10, 64}, {0, 20, 64}, {0, 30, 64}};
  Start("10.0.0.1");
  Ticks(1);
  probe.gate.Hold();
  ASSERT_TRUE(time.FireTick(session));
  ASSERT_EQ(probe.gate.Waiting(), 1);
  session.StopPingSession();
  session.StartPingSession("10.0.0.2");
  ASSERT_TRUE(session.SessionRunning());
  ASSERT_TRUE(time.FireTick(session));  // the old echo is still out: no second one
  EXPECT_EQ(probe.gate.Waiting(), 1);
  EXPECT_EQ(probe.begun, 2);
  probe.gate.Open();
  ASSERT_TRUE(Settle());  // the old reply (20 ms) comes and is dropped
  EXPECT_EQ(view.page, std::vector<std::string>{" \r\n    Pinging  10.0.0.2  with 32 bytes of data:\r\n      ."});
  Ticks(1);
  ASSERT_EQ(view.page.size(), 2u);
  EXPECT_EQ(view.page[1], "    1.   03/14 09:26:53  10.0.0.2  time=30ms  TTL=64");
  EXPECT_EQ(session.Stats().Sent, 1);
  EXPECT_EQ(session.Stats().MaxTime, 30);
  session.StopPingSession();

  const std::vector<std::string> log = FileLines(path);
  std::vector<std::string> echoLines;
  for (const std::string& line : log)
    if (line.find("03/14") != std::string::npos) echoLines.push_back(line);
  EXPECT_EQ(echoLines, (std::vector<std::string>{"1.   03/14 09:26:53  10.0.0.1  time=10ms  TTL=64",
                                                 "1.   03/14 09:26:53  10.0.0.2  time=30ms  TTL=64"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), std::string(62, '-')), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Sent:   1"), 2);
}

// A slow lookup: Stop ends the start at once; the answer that comes later starts nothing.
TEST_F(PingSessionTest, StopDuringASlowLookupEndsTheStart) {
  resolver.names["slow.host"] = "10.9.8.7";
  resolver.gate.Hold();
  int checkEnds = 0;
  QObject::connect(&session, &PingSession::checkEnded, [&] { ++checkEnds; });
  session.StartPingSession("slow.host");
  EXPECT_TRUE(session.Checking());
  EXPECT_EQ(view.page.back(), "   Checking IP address, Please wait ...");
  ASSERT_TRUE(resolver.gate.AwaitWaiting(1));
  session.StopPingSession();
  EXPECT_EQ(resolver.gate.Waiting(), 1);  // Stop returned while the lookup still waits
  EXPECT_FALSE(session.Checking());
  EXPECT_EQ(checkEnds, 1);
  const std::vector<std::string> page = view.page;
  resolver.gate.Open();
  ASSERT_TRUE(testing::AwaitLookupAnswers(session, 1));  // the late answer, dropped
  EXPECT_FALSE(session.SessionRunning());
  EXPECT_EQ(view.page, page);
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(probe.addresses.empty());
  EXPECT_EQ(checkEnds, 1);
}

// A start on a name returns while the name is looked up; the answer starts the session.
TEST_F(PingSessionTest, StartOnANameReturnsWhileTheLookupWaits) {
  resolver.names["router"] = "10.9.8.7";
  resolver.gate.Hold();
  session.StartPingSession("router");
  ASSERT_TRUE(resolver.gate.AwaitWaiting(1));
  EXPECT_TRUE(session.Checking());
  EXPECT_FALSE(session.SessionRunning());
  EXPECT_TRUE(saved.empty());
  resolver.gate.Open();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(session.SessionRunning());
  EXPECT_EQ(view.page, std::vector<std::string>{" \r\n    Pinging  10.9.8.7  with 32 bytes of data:\r\n      ."});
  EXPECT_EQ(saved, std::vector<std::string>{"router"});
}

// The session goes while its lookup still waits: going waits for the lookup (it calls
// the resolver), and the answer reaches nothing (AddressSanitizer watches). The gate
// opens a moment later from another thread, so the session is most likely going by then;
// either way the lookup must have ended when the session is gone.
TEST_F(PingSessionTest, SessionDestroyedWhileItsLookupWaits) {
  resolver.names["slow.host"] = "10.9.8.7";
  resolver.gate.Hold();
  auto other = std::make_unique<PingSession>(probe, resolver, view, shared);
  int checkEnds = 0;
  QObject::connect(other.get(), &PingSession::checkEnded, [&] { ++checkEnds; });
  other->StartPingSession("slow.host");
  ASSERT_TRUE(resolver.gate.AwaitWaiting(1));
  const std::size_t printed = view.printed.size();
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    resolver.gate.Open();
  });
  other.reset();
  const int answeredWhenGone = resolver.answered;
  opener.join();
  EXPECT_EQ(answeredWhenGone, 1);
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(view.printed.size(), printed);
  EXPECT_EQ(checkEnds, 0);
  EXPECT_TRUE(probe.addresses.empty());
}

// The answer was posted but not yet handed over when the session goes: it goes with the
// session and is never run.
TEST_F(PingSessionTest, AnswerPostedToAGoneSessionIsDropped) {
  resolver.names["router"] = "10.9.8.7";
  auto other = std::make_unique<PingSession>(probe, resolver, view, shared);
  other->StartPingSession("router");
  const std::size_t printed = view.printed.size();
  other.reset();  // no event ran since the start: the answer can only have been posted
  EXPECT_EQ(resolver.answered, 1);
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(view.printed.size(), printed);
  EXPECT_TRUE(probe.addresses.empty());
}

// Names whose lookup hangs until the test lets them go ("slow.*"), and one that is
// answered at once.
class SlowNamesResolver : public NameResolver {
 public:
  testing::Gate slow;
  std::optional<IpAddress> ResolveHostName(const std::string& name) override {
    if (name.rfind("slow.", 0) == 0) {
      slow.Enter();
      return std::nullopt;
    }
    return name == "router" ? ParseDottedV4("10.9.8.7") : std::nullopt;
  }
  IpAddress LocalHostAddress() override { return IpAddress::V4(0xC000020Au); }  // 192.0.2.10
};

// Lookups of earlier starts that a slow name server holds, more of them than the machine
// has cores: a new start's lookup still runs at once, it never queues behind them.
TEST_F(PingSessionTest, LookupNeverWaitsBehindEarlierStartsLookups) {
  SlowNamesResolver slowResolver;
  PingSession other(probe, slowResolver, view, shared);
  slowResolver.slow.Hold();
  const int stalled = QThread::idealThreadCount() + 2;
  for (int i = 0; i < stalled; ++i) {
    other.StartPingSession("slow." + std::to_string(i));
    other.StopPingSession();
  }
  ASSERT_TRUE(slowResolver.slow.AwaitWaiting(stalled));
  other.StartPingSession("router");
  const bool settled = testing::Settle(other);  // within the fake's 10-s hold
  slowResolver.slow.Open();
  ASSERT_TRUE(settled);
  EXPECT_TRUE(other.SessionRunning());
  EXPECT_EQ(other.SessionTarget(), "10.9.8.7");
  other.StopPingSession();
}

// The session goes while its echo still waits: its watch on the socket goes with it, so
// the answer that comes later is read by nothing and reaches no freed session
// (AddressSanitizer watches).
TEST_F(PingSessionTest, SessionDestroyedWhileItsEchoWaits) {
  auto other = std::make_unique<PingSession>(probe, resolver, view, shared);
  time.Drive(*other, probe);
  other->StartPingSession("10.0.0.1");
  probe.gate.Hold();
  ASSERT_TRUE(time.FireTick(*other));
  ASSERT_EQ(probe.gate.Waiting(), 1);
  const std::size_t printed = view.printed.size();
  const int reads = probe.reads;
  other.reset();
  probe.gate.Open();
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(view.printed.size(), printed);
  EXPECT_EQ(probe.reads, reads);
}

// Each counted echo is reported once, after its line, with the microsecond time and the
// size it was sent with; the running number goes on where the transcript's wraps.
TEST_F(PingSessionTest, EachEchoIsReportedWithItsMicrosecondsAndSize) {
  std::vector<PingSession::EchoReport> reports;
  std::vector<std::size_t> linesAtReport;
  session.OnEchoRecorded = [&](const PingSession::EchoReport& r) {
    reports.push_back(r);
    linesAtReport.push_back(view.page.size());
  };
  Change([](PingSettings& s) {
    s.Rotating = true;
    s.RotationPayloads = RotationPayloads({16, 32, 64, 1024});
  });
  Start("10.0.0.1");
  probe.script = {{0, 0, 64, 45}, {11010, 0, 0, 0}, {0, 12, 63, 12345}, {11003, 0, 0, 0},
                  {0, 3, 60, 0}};
  Ticks(5);
  ASSERT_EQ(reports.size(), 5u);
  struct Want { std::int32_t status; std::uint32_t micros; std::int32_t ms, ttl; std::size_t bytes; };
  const Want want[] = {{0, 45, 0, 64, 16},       {11010, 45, 0, 64, 16},  // a loss keeps the record
                       {0, 12345, 12, 63, 16},   {11003, 12345, 12, 63, 16},
                       {0, 3000, 3, 60, 32}};
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].Number, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(reports[i].Address, "10.0.0.1");
    EXPECT_EQ(reports[i].Bytes, want[i].bytes);
    EXPECT_EQ(reports[i].Outcome.Status, want[i].status);
    EXPECT_EQ(reports[i].Outcome.RoundTripMicros, want[i].micros);
    EXPECT_EQ(reports[i].Outcome.RoundTripMs, want[i].ms);
    EXPECT_EQ(reports[i].Outcome.Ttl, want[i].ttl);
  }
  EXPECT_EQ(view.page.size(), linesAtReport.back());  // nothing printed after the report
  EXPECT_LT(linesAtReport[0], linesAtReport[1]);      // the line came first
}

}  // namespace
}  // namespace korvane
