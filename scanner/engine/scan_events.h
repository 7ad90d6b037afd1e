#pragma once
// What a scan run tells its listeners: where the scan is, its counters, and why it
// ended. The scanner window's presenter and korvane-cli scan listen to the same events.
#include <cstdint>

namespace korvane {

// Where a scan is. Decisions read this, never a status text.
enum class ScanPhase {
  Idle,         // no scan has started
  Dispatching,  // the addresses are handed to workers, or the sweep is set up
  Collecting,   // the dispatch has ended (or was stopped, or a launch failed): results come in
  Completing,   // the scan is over; the MAC lookups run (Start works again)
  Completed,    // the snapshot holds the result: exports and filters read it
};

// The scan's counters: addresses still to report, reports with a reply, reports without
// one, reports that were ignored (for no scanned row, or for a row answered already),
// rows closed as "Lost" because their worker ended, or its time ran out, without a
// report.
struct ScanCounts {
  std::int32_t Remaining = 0;
  std::int32_t Alive = 0;
  std::int32_t Dead = 0;
  std::int32_t Ignored = 0;
  std::int32_t Lost = 0;
  bool operator==(const ScanCounts&) const = default;
};

// How far the dispatch is: rows handed out so far, the dispatch's total (0 while the
// dispatch runs), and the rows counted in (replies, no replies and lost rows). Every
// row is in once Reported reaches a Total above 0.
struct ScanExtent {
  std::int32_t Dispatched = 0;
  std::int32_t Total = 0;
  std::int32_t Reported = 0;
  bool operator==(const ScanExtent&) const = default;
};

// Why a scan ended.
enum class ScanEnd {
  AllReported,  // every dispatched row reported (or was closed as lost)
  Stopped,      // Stop, and the grace period ran out
  NoAddress,    // the range held no address
};

// Something a start could not do.
enum class ScanProblem {
  Refused,        // the range or the list was refused: nothing started
  WorkerFailed,   // a worker could not start: the dispatch ended, the scan runs until Stop
  SweepFailed,    // the sweep's socket could not open: the scan runs until Stop
};

}  // namespace korvane
