#pragma once
// Hands the ping session the result of its echo or lookup in flight, as the event loop
// would, but without running timers: the test decides when the next tick comes.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <thread>

#include "monitor/ping_session.h"

namespace korvane::testing {

// True once nothing is in flight any more; false after `limitMs`.
inline bool Settle(PingSession& session, int limitMs = 10000) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
    if (!session.EchoPending() && !session.Checking()) return true;
    if (waited.elapsed() > limitMs) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace korvane::testing
