/*
 * Lets queued events run by calling processEvents n times; n ≤ 0 does nothing.
 */
#include "platform/event_yield.h"

namespace korvane {

void YieldEvents(int n) {
  for (int i = 0; i < n; ++i) QCoreApplication::processEvents();
}

}  // namespace korvane
