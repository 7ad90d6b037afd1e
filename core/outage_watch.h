#pragma once
// Tells when a pinged target goes down and when it comes back: down after a number of
// echoes in a row without a reply (any status but a reply), told once; back up at the
// first reply after that, told once. Nothing is told again until the next change.
#include <cstdint>

namespace korvane {

class OutageWatch {
 public:
  enum class Change { None, WentDown, CameBack };
  static constexpr int DefaultThreshold = 3;

  explicit OutageWatch(int threshold = DefaultThreshold) : threshold_(threshold < 1 ? 1 : threshold) {}

  // One echo, in order; what changed with it.
  Change Record(bool replied);
  // A new session: nothing is down, no echo counted.
  void Reset();

  bool Down() const { return down_; }
  int MissedInARow() const { return missed_; }
  int Threshold() const { return threshold_; }

 private:
  int threshold_;
  int missed_ = 0;
  bool down_ = false;
};

}  // namespace korvane
