#pragma once
// Drives a ping session on time the test moves. Timer1 and the echo's time-out are
// switched through a SessionTime instead of running on QTimers; the session's steady clock
// and the fake echo's deadlines read its `now`, and the test fires the timers. Lookups
// still run on the session's helper threads: their answers are awaited as the events
// those threads post, never on the clock. Sessions that keep their own QTimers (in the
// window tests) settle through Settle(session), which waits for their events.
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cstdint>

#include "monitor/engine/ping_session.h"
#include "tests/engine/fakes.h"

namespace korvane::testing {

class SessionTime {
 public:
  struct Timer {
    bool on = false;
    int ms = 0;            // the interval (Timer1) or time-out it was last switched on with
    std::int64_t due = 0;  // when it falls due, on `now`
  };
  std::int64_t now = 0;  // milliseconds
  Timer tick;            // Timer1
  Timer timeout;         // the echo's time-out

  // From now on the session's timers and steady clock, and the probe's deadlines, are here.
  void Drive(PingSession& session, FakeProbe& probe) {
    session.SetSteadyClock([this] { return now; });
    session.SetTimerSwitch([this](SessionTimer which, bool on, int ms) {
      Timer& timer = which == SessionTimer::Tick ? tick : timeout;
      timer.on = on;
      if (!on) return;
      timer.ms = ms;
      timer.due = now + ms;
    });
    probe.clock = [this] { return now; };
  }
  // Timer1 falls due: time moves to it, and the session's tick runs. False when it is off.
  bool FireTick(PingSession& session) {
    if (!tick.on) return false;
    now = std::max(now, tick.due);
    tick.due = now + tick.ms;  // periodic; a new interval set by the tick replaces it
    session.ProbeTick();
    return true;
  }
  // The echo's time-out falls due: time moves to it. False when it is off.
  bool FireTimeout(PingSession& session) {
    if (!timeout.on) return false;
    now = std::max(now, timeout.due);
    timeout.on = false;  // single shot; the session may switch it on again
    session.EchoTimeUp();
    return true;
  }
};

// Waits for the next event. A thread's answer that never comes would block for good: a
// guard wakes the wait after 10 s and says so, which only a failing test ever meets.
class EventWait {
 public:
  EventWait() {
    guard_.setSingleShot(true);
    QObject::connect(&guard_, &QTimer::timeout, [this] { expired_ = true; });
    guard_.start(10000);
  }
  // False once the guard has expired.
  bool Next() {
    if (!expired_) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !expired_;
  }

 private:
  QTimer guard_;
  bool expired_ = false;
};

// Runs the session until its echo or lookup in flight has ended; Timer1 does not fire.
// Events are handled first (a fake echo's answer is in its socket as soon as it may
// come), a lookup's answer is awaited as the event its helper thread posts (the fake
// resolver's gate lets every lookup go within 10 s), and only then does the echo's
// time-out fall due. False when the echo is still out after `steps` time-outs, as one
// held at the probe's gate stays.
inline bool Settle(PingSession& session, SessionTime& time, int steps = 1000) {
  EventWait lookup;
  for (int step = 0; step < steps; ++step) {
    QCoreApplication::processEvents();
    if (session.Checking()) {
      if (!lookup.Next()) return false;
      continue;
    }
    if (!session.EchoPending()) return true;
    if (!time.FireTimeout(session)) return false;  // out with no time-out: nothing ends it
  }
  return false;
}

// For a session that runs on its own QTimers (a window's, or one beside a scan): runs
// the event loop until its echo or lookup in flight has ended, with Timer1's ticks held
// back (the timer itself runs on, as tests of its interval expect). A time-out then
// takes its real time. False after 10 s.
inline bool Settle(PingSession& session) {
  const QSignalBlocker noTicks(const_cast<QTimer&>(session.Timer1()));
  EventWait wait;
  for (;;) {
    QCoreApplication::processEvents();
    if (!session.EchoPending() && !session.Checking()) return true;
    if (!wait.Next()) return false;
  }
}

// Counts the queued calls handed to an object: a helper thread's answer comes as one.
class QueuedCallCounter : public QObject {
 public:
  int calls = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MetaCall) ++calls;
    return false;
  }
};

// Returns once `n` lookup answers have been handed to the session (taken or dropped),
// each as the queued call its helper thread posts.
inline bool AwaitLookupAnswers(PingSession& session, int n) {
  QueuedCallCounter counter;
  session.installEventFilter(&counter);
  EventWait answer;
  while (counter.calls < n && answer.Next()) {
  }
  session.removeEventFilter(&counter);
  return counter.calls >= n;
}

}  // namespace korvane::testing
