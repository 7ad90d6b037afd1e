#pragma once
// korvane-cli scan --json: one object per result row, then one for the scan.
#include <string>
#include <string_view>

#include "core/scan_table.h"
#include "core/worker_report.h"

namespace korvane {

// A row as printed, numbered `number` (as the comma-separated line would be): its
// address, whether it answered (true: a reply, false: "Dead", null: no report, or Lost),
// the round-trip time in ms and the TTL of the reply, the host name, the MAC and its
// vendor (null where unknown), and last "reason": "echo reply" for a reply; why none
// came where the scan knows it ("timeout", "host unreachable", ...: a sweep), "no reply"
// where it does not (a worker's "Dead"); "lost" for a row closed without a report; null
// for a row with no report yet.
std::string ScanRowJsonLine(int number, const ScanRecord& record, std::string_view vendor);

// The closing object: rows of the whole scan (whatever filter was printed), those that
// answered, those that did not ("Dead"), those with no report ("lost"), and the seconds
// from the start to the result.
std::string ScanSummaryJsonLine(const ScanTable& snapshot, double elapsedSeconds);

}  // namespace korvane
