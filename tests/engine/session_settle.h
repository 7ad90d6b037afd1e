#pragma once
// Runs the event loop until the ping session's echo or lookup in flight has ended, with
// Timer1's ticks held back: the test decides when the next tick comes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QTimer>
#include <chrono>
#include <thread>

#include "monitor/engine/ping_session.h"

namespace korvane::testing {

// True once nothing is in flight any more; false after `limitMs`.
inline bool Settle(PingSession& session, int limitMs = 10000) {
  // Only the ticks are held back: the timer itself runs on, as tests of its interval expect.
  const QSignalBlocker noTicks(const_cast<QTimer&>(session.Timer1()));
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QCoreApplication::processEvents();
    if (!session.EchoPending() && !session.Checking()) return true;
    if (waited.elapsed() > limitMs) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace korvane::testing
