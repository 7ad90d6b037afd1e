#pragma once
// The scan results as the grid and the exports show them, and how a worker's report or
// a sweep's result changes them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process_state.h"
#include "core/scan_result.h"
#include "core/worker_report.h"

namespace korvane {

// PingTime of a row whose worker ended, or whose time ran out, without its report: the
// scan closed it so it can complete. Neither a reply nor "Dead": nobody knows.
inline constexpr std::string_view LostPingTime = "Lost";

// One row of the scan results. All fields are text, as the grid and the exports show them.
struct ScanRecord {
  std::string Address;     // dotted IPv4 text of the row's address, set when the scan is prepared
  std::string PingTime;    // empty: no report yet; "Dead": no reply; "Lost": closed unanswered; else ms
  std::string HostName;    // name from the worker's reverse lookup, or empty
  std::string MacAddress;  // six upper-case hex pairs joined by "-" ("00-1A-2B-3C-4D-5E"), or empty
  std::string Ttl;         // time-to-live of the reply, decimal text 0..255, or empty
  bool Answered = false;   // a report for this row was counted (or the row was closed)
  std::string Reason = {}; // sweep scans only: why no reply came ("timeout", "host unreachable", ...)
  std::string Via = {};    // how the reply was learnt ("echo", "arp", "tcp:443", ...); empty without one
  std::int64_t RttUs = -1; // the round trip in microseconds: a sweep's own figure, a worker's whole ms * 1000; -1 none (also for a host only the neighbour table knows)
};

// The live scan results, indexed by the row numbers the workers were given. A scan of
// N addresses has rows 0..N, the last one left empty.
using ScanTable = std::vector<ScanRecord>;

// Scan state that reports change. Reset by the start of a scan.
struct ScanProgress {
  ScanTable Table;
  std::int32_t ReportCount = 0;     // reports received in the current scan
  std::int32_t AliveCount = 0;      // reports with a reply
  std::int32_t DeadCount = 0;       // reports without a reply
  std::int32_t RemainingCount = 0;  // addresses still to report; never below zero
  std::int32_t IgnoredCount = 0;    // reports for no row of the table, or for a row already answered
  std::int32_t LostCount = 0;       // rows closed unanswered (CloseLostRow)
};

// The window whose report socket a report reached. A worker reports only to the handle
// it was given, so this, and not which window started last (ProcessState::ReportMode),
// says what a report is for: a ping started during a scan takes none of its reports.
enum class ReportWindow { Ping, Scan };

// What applying a report changed, so the window knows what to redraw.
enum class ReportEffect {
  Ignored,             // another tag: nothing changed
  SessionHostChanged,  // reached the ping window: SessionHostText was replaced
  ScanCounted,         // reached the scanner: counters changed (RemainingCount is the status text)
  ScanIgnored,         // reached the scanner: no scanned row, or one answered already; only IgnoredCount changed
};

// Applies one report as the window that received it. At the ping window the trimmed text
// replaces SessionHostText (no worker reports there today: only scans start workers, with
// the scanner's handle). At the scanner the text's fields go into the row it names and
// the counters change, whatever ProcessState::ReportMode says. Only a report for a
// scanned row (a number below the table's last, empty row) that has not been answered
// yet counts; any other one (a stray or forged datagram, a repeat) changes nothing but
// IgnoredCount, so it can neither end a scan early nor move the counters. A missing field
// only skips the assignment that needs it. A MAC of six zero bytes is stored as no MAC,
// so the neighbour table can fill it.
ReportEffect OnWorkerReport(const WorkerReport& report, ReportWindow receiver, ProcessState& process,
                            ScanProgress& scan);

// Applies a sweep's result to its row as a worker's report for that row is applied (the
// same checks, counters and texts: whole milliseconds floored in PingTime), and keeps the
// round trip's microseconds in RttUs.
ReportEffect ApplyScanResult(const ScanResult& result, ScanProgress& scan);

// The row a worker's report names (its first field), or nullopt when it names none.
std::optional<std::size_t> ReportRow(const WorkerReport& report);

// A row of the table as figures (Row = `row`): alive when the row holds a round trip,
// dead otherwise. Out of the table: a dead result with no address.
ScanResult ScanResultOfRow(const ScanTable& table, std::size_t row);

// Closes a scanned row that can no longer be answered (its worker has gone): PingTime
// becomes "Lost" and it counts as reported, so the scan can complete. False, and nothing
// changes, for a row that is not scanned or was answered already.
bool CloseLostRow(std::size_t row, ScanProgress& scan);

}  // namespace korvane
