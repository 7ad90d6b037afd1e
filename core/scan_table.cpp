#include "core/scan_table.h"

#include <algorithm>

#include "core/clean_text.h"
#include "core/ip_address.h"
#include "core/node_status.h"
#include "core/text_trim.h"

namespace korvane {
namespace {

// Row index of a report: decimal digits between optional spaces. nullopt for anything
// else, and for a value no table can reach.
std::optional<std::size_t> RowIndex(std::string_view field) {
  const std::optional<std::uint64_t> value = ParseDecimal(SpaceTrimmed(field), 999999999);  // far past any table
  if (!value) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

// The counters are 32-bit; a flood of reports wraps them instead of overflowing.
void Add(std::int32_t& counter, std::int32_t delta) {
  counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(delta));
}

// The row a report or a sweep's result is for, claimed: answered and counted. nullptr,
// and counted as ignored, for no scanned row or one answered already.
ScanRecord* ClaimRow(std::optional<std::size_t> row, ScanProgress& scan) {
  if (!row || *row + 1 >= scan.Table.size() || scan.Table[*row].Answered) {
    Add(scan.IgnoredCount, 1);
    return nullptr;
  }
  ScanRecord& record = scan.Table[*row];
  record.Answered = true;
  Add(scan.ReportCount, 1);
  return &record;
}

// One row fewer to wait for; the count-down never goes below zero.
void CountDown(ScanProgress& scan) {
  if (scan.RemainingCount > 0) --scan.RemainingCount;
}

}  // namespace

ReportEffect OnWorkerReport(const WorkerReport& report, ReportWindow receiver, ProcessState& process,
                            ScanProgress& scan) {
  if (report.dwData != WorkerReportTag) return ReportEffect::Ignored;
  const std::string text = ReportText(report);

  if (receiver == ReportWindow::Ping) {
    process.SessionHostText = TrimSpaces(CleanNetworkText(text));
    return ReportEffect::SessionHostChanged;
  }

  const std::vector<std::string_view> fields = SplitCommas(text);
  ScanRecord* record = ClaimRow(RowIndex(fields[0]), scan);
  if (!record) return ReportEffect::ScanIgnored;

  // Each assignment needs its own field; a missing one is skipped alone. Whatever a
  // datagram carries is made clean text before any writer sees it.
  auto assign = [&](std::string ScanRecord::*member, std::size_t field) {
    if (field < fields.size()) record->*member = TrimSpaces(RowFieldText(fields[field]));
  };

  assign(&ScanRecord::PingTime, 1);
  if (fields.size() >= 4) {
    assign(&ScanRecord::Ttl, 2);
    assign(&ScanRecord::HostName, 3);
    assign(&ScanRecord::MacAddress, 4);
    // Workers installed by an earlier build still pass on the all-zero unit ID that
    // Samba hosts answer with.
    if (IsZeroMacText(record->MacAddress)) record->MacAddress.clear();
    // A whole number of milliseconds is all a worker's report tells.
    if (const std::optional<std::uint64_t> ms = ParseDecimal(record->PingTime, 1'000'000'000)) {
      record->RttUs = static_cast<std::int64_t>(*ms) * 1000;
      record->Via = "echo";
    }
    Add(scan.AliveCount, 1);
  } else if (fields.size() == 2) {
    Add(scan.DeadCount, 1);
  }
  CountDown(scan);
  return ReportEffect::ScanCounted;
}

ReportEffect ApplyScanResult(const ScanResult& result, ScanProgress& scan) {
  const std::optional<std::size_t> row =
      result.Row >= 0 ? std::optional<std::size_t>(static_cast<std::size_t>(result.Row)) : std::nullopt;
  ScanRecord* claimed = ClaimRow(row, scan);
  if (!claimed) return ReportEffect::ScanIgnored;
  ScanRecord& record = *claimed;
  if (result.Outcome == ScanOutcome::Alive) {
    // A host the neighbour table vouches for has no round trip; the Ping column still
    // needs a figure to read as alive, so it shows 0 while RttUs says none is known.
    record.PingTime = result.RttUs >= 0 ? std::to_string(result.RttUs / 1000) : std::string("0");
    record.RttUs = std::max<std::int64_t>(result.RttUs, -1);
    record.Ttl = result.Ttl >= 0 ? std::to_string(result.Ttl) : std::string();
    record.HostName = TrimSpaces(RowFieldText(result.Name));
    record.MacAddress = IsZeroMacText(result.Mac) ? std::string() : TrimSpaces(RowFieldText(result.Mac));
    record.Via = result.Via;
    Add(scan.AliveCount, 1);
  } else {
    record.PingTime = "Dead";
    record.Reason = result.Reason;
    Add(scan.DeadCount, 1);
  }
  CountDown(scan);
  return ReportEffect::ScanCounted;
}

std::optional<std::size_t> ReportRow(const WorkerReport& report) {
  if (report.dwData != WorkerReportTag) return std::nullopt;
  const std::string text = ReportText(report);
  return RowIndex(SplitCommas(text)[0]);
}

ScanResult ScanResultOfRow(const ScanTable& table, std::size_t row) {
  ScanResult result;
  if (row >= table.size()) return result;
  const ScanRecord& record = table[row];
  result.Row = static_cast<std::int32_t>(row);
  result.Address = record.Address;
  result.Name = record.HostName;
  result.Mac = record.MacAddress;
  if (record.RttUs >= 0 || !record.Via.empty()) {
    result.Outcome = ScanOutcome::Alive;
    result.RttUs = record.RttUs;
    const std::optional<std::uint64_t> ttl = ParseDecimal(record.Ttl, 255);
    result.Ttl = ttl ? static_cast<std::int32_t>(*ttl) : -1;
    result.Via = record.Via;
  } else {
    result.Reason = record.Reason;
  }
  return result;
}

bool CloseLostRow(std::size_t row, ScanProgress& scan) {
  if (row + 1 >= scan.Table.size() || scan.Table[row].Answered) return false;
  ScanRecord& record = scan.Table[row];
  record.Answered = true;
  record.PingTime = std::string(LostPingTime);
  Add(scan.ReportCount, 1);
  Add(scan.LostCount, 1);
  CountDown(scan);
  return true;
}

}  // namespace korvane
