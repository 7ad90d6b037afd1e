#include "core/outage_watch.h"

namespace korvane {

OutageWatch::Change OutageWatch::Record(bool replied) {
  if (replied) {
    missed_ = 0;
    if (!down_) return Change::None;
    down_ = false;
    return Change::CameBack;
  }
  if (missed_ < threshold_) ++missed_;  // held at the threshold: a long outage never wraps
  if (down_ || missed_ < threshold_) return Change::None;
  down_ = true;
  return Change::WentDown;
}

void OutageWatch::Reset() {
  missed_ = 0;
  down_ = false;
}

}  // namespace korvane
