#pragma once
// The report a scan worker sends for one probed address, its wire form, and how the
// program applies a report to the scan results or to the ping session.
//
// Wire form of one report (one datagram):
//   bytes 0..3  dwData, little-endian; 3 for a report, any other value is ignored
//   bytes 4..7  cbData, little-endian; length of the report text + 1
//   bytes 8..   cbData bytes: the report text and one NUL
// A payload holds at most 255 bytes, so a report text has at most 254 characters.
//
// Report texts (no quoting, fields separated by single ","):
//   "row,ms,ttl,host,mac"  a reply: "17,3,128,host1,00-1A-2B-3C-4D-5E", "17,1,64,,"
//   "row,Dead"             no reply
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process_state.h"
#include "core/scan_result.h"

namespace korvane {

inline constexpr std::uint32_t WorkerReportTag = 3;        // dwData of a report
inline constexpr std::size_t ReportBufferSize = 255;       // receiving buffer, NUL included
inline constexpr std::size_t MaxReportText = ReportBufferSize - 1;
inline constexpr std::size_t ReportHeaderSize = 8;         // dwData + cbData on the wire
inline constexpr std::size_t MaxReportDatagram = ReportHeaderSize + ReportBufferSize;

// One report as the receiver holds it: the header and a zero-filled 255-byte buffer
// into which at most cbData bytes of the payload were copied.
struct WorkerReport {
  std::uint32_t dwData = 0;  // tag; only WorkerReportTag is acted on
  std::uint32_t cbData = 0;  // payload length the sender declared, in bytes (text + NUL)
  std::array<std::uint8_t, ReportBufferSize> Data{};  // payload, zero-filled past what was copied
};

// The fields of a comma-separated text; empty fields count ("a,,b" gives three).
std::vector<std::string_view> SplitCommas(std::string_view text);

// A report carrying `text` and its NUL (dwData 3, cbData = length + 1). nullopt when the
// text is longer than MaxReportText characters: such a report is never sent.
std::optional<WorkerReport> MakeWorkerReport(std::string_view text);

// The datagram for a report: 8 header bytes and min(cbData, 255) payload bytes.
std::vector<std::uint8_t> EncodeReportDatagram(const WorkerReport& report);

// Reads a received datagram. The payload is copied into the zero-filled buffer up to
// cbData bytes, and never more than the bytes present or the 255 the buffer holds (a
// longer payload is cut). nullopt when the datagram is shorter than its 8-byte header.
std::optional<WorkerReport> DecodeReportDatagram(const std::uint8_t* bytes, std::size_t size);

// The report's text: the whole 255-byte buffer, cut before its first NUL (a buffer
// without NUL gives all 255 bytes).
std::string ReportText(const WorkerReport& report);

// Reply report for one row. Milliseconds and TTL are written in decimal without leading
// zeros. The host name is made to fit: a "," or a control character in it (which would
// shift the fields after it) becomes "?", and a name too long for a 254-character report
// is cut so the row still gets its time, TTL and MAC address.
std::string BuildReplyReport(std::string_view row, std::uint32_t milliseconds, std::uint32_t ttl,
                             std::string_view host, std::string_view mac);

// No-reply report for one row: row followed by ",Dead".
std::string BuildDeadReport(std::string_view row);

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
  std::int64_t RttUs = -1; // the round trip in microseconds: a sweep's own figure, a worker's whole ms * 1000; -1 none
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

// Closes a scanned row that can no longer be answered (its worker has gone): PingTime
// becomes "Lost" and it counts as reported, so the scan can complete. False, and nothing
// changes, for a row that is not scanned or was answered already.
bool CloseLostRow(std::size_t row, ScanProgress& scan);

}  // namespace korvane
