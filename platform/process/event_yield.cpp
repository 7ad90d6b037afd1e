#include "platform/process/event_yield.h"

#include <QAbstractEventDispatcher>

namespace korvane {

void YieldEvents(int n) {
  // Once a pass finds nothing to do, the passes left would only ask the kernel again
  // (a poll each): a scan yields dozens of times per address, so they are skipped.
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  for (int i = 0; i < n; ++i) {
    if (!dispatcher) return;
    if (!dispatcher->processEvents(QEventLoop::AllEvents)) return;
  }
}

}  // namespace korvane
