#include "core/worker_report.h"

#include <algorithm>
#include <cstring>

#include "core/address_rules.h"
#include "core/ip_address.h"
#include "core/node_status.h"

namespace korvane {
namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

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

std::string Decimal(std::uint32_t value) { return std::to_string(value); }

}  // namespace

std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::optional<WorkerReport> MakeWorkerReport(std::string_view text) {
  if (text.size() > MaxReportText) return std::nullopt;
  WorkerReport report;
  report.dwData = WorkerReportTag;
  report.cbData = static_cast<std::uint32_t>(text.size() + 1);
  // The NUL is written for every report: the buffer is fresh, nothing of an earlier
  // report can follow the text.
  std::memcpy(report.Data.data(), text.data(), text.size());
  report.Data[text.size()] = 0;
  return report;
}

std::vector<std::uint8_t> EncodeReportDatagram(const WorkerReport& report) {
  const std::size_t payload = std::min<std::size_t>(report.cbData, ReportBufferSize);
  std::vector<std::uint8_t> bytes(ReportHeaderSize + payload);
  WriteLe32(bytes.data(), report.dwData);
  WriteLe32(bytes.data() + 4, report.cbData);
  std::memcpy(bytes.data() + ReportHeaderSize, report.Data.data(), payload);
  return bytes;
}

std::optional<WorkerReport> DecodeReportDatagram(const std::uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr || size < ReportHeaderSize) return std::nullopt;
  WorkerReport report;
  report.dwData = ReadLe32(bytes);
  report.cbData = ReadLe32(bytes + 4);
  const std::size_t present = size - ReportHeaderSize;
  const std::size_t copy = std::min({static_cast<std::size_t>(report.cbData), present, ReportBufferSize});
  if (copy) std::memcpy(report.Data.data(), bytes + ReportHeaderSize, copy);
  return report;
}

std::string ReportText(const WorkerReport& report) {
  const auto* begin = reinterpret_cast<const char*>(report.Data.data());
  const void* nul = std::memchr(begin, 0, report.Data.size());
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : report.Data.size();
  return std::string(begin, length);
}

std::string RowFieldText(std::string_view text) {
  std::string field;
  field.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    field += (c == ',' || byte < 0x20 || byte == 0x7F) ? '?' : c;
  }
  return field;
}

std::string BuildReplyReport(std::string_view row, std::uint32_t milliseconds, std::uint32_t ttl,
                             std::string_view host, std::string_view mac) {
  std::string head = std::string(row) + ',' + Decimal(milliseconds) + ',' + Decimal(ttl) + ',';
  std::string tail = ',' + std::string(mac);
  std::string name = RowFieldText(host);
  const std::size_t fixed = head.size() + tail.size();
  if (fixed + name.size() > MaxReportText) name.resize(fixed < MaxReportText ? MaxReportText - fixed : 0);
  return head + name + tail;
}

std::string BuildDeadReport(std::string_view row) { return std::string(row) + ",Dead"; }

ReportEffect OnWorkerReport(const WorkerReport& report, ReportWindow receiver, ProcessState& process,
                            ScanProgress& scan) {
  if (report.dwData != WorkerReportTag) return ReportEffect::Ignored;
  const std::string text = ReportText(report);

  if (receiver == ReportWindow::Ping) {
    process.SessionHostText = TrimSpaces(text);
    return ReportEffect::SessionHostChanged;
  }

  const std::vector<std::string_view> fields = SplitCommas(text);
  const std::optional<std::size_t> row = RowIndex(fields[0]);
  if (!row || *row + 1 >= scan.Table.size() || scan.Table[*row].Answered) {
    Add(scan.IgnoredCount, 1);
    return ReportEffect::ScanIgnored;
  }
  ScanRecord* record = &scan.Table[*row];
  record->Answered = true;
  Add(scan.ReportCount, 1);

  // Each assignment needs its own field; a missing one is skipped alone.
  auto assign = [&](std::string ScanRecord::*member, std::size_t field) {
    if (field < fields.size()) record->*member = TrimSpaces(fields[field]);
  };

  assign(&ScanRecord::PingTime, 1);
  if (fields.size() >= 4) {
    assign(&ScanRecord::Ttl, 2);
    assign(&ScanRecord::HostName, 3);
    assign(&ScanRecord::MacAddress, 4);
    // Workers installed by an earlier build still pass on the all-zero unit ID that
    // Samba hosts answer with.
    if (IsZeroMacText(record->MacAddress)) record->MacAddress.clear();
    Add(scan.AliveCount, 1);
  } else if (fields.size() == 2) {
    Add(scan.DeadCount, 1);
  }
  if (scan.RemainingCount > 0) --scan.RemainingCount;
  // A whole number of milliseconds is all a worker's report tells.
  if (record->Answered && fields.size() >= 4)
    if (const std::optional<std::uint64_t> ms = ParseDecimal(record->PingTime, 1'000'000'000))
      record->RttUs = static_cast<std::int64_t>(*ms) * 1000;
  return ReportEffect::ScanCounted;
}

ReportEffect ApplyScanResult(const ScanResult& result, ScanProgress& scan) {
  const std::size_t row = static_cast<std::size_t>(result.Row);
  if (result.Row < 0 || row + 1 >= scan.Table.size() || scan.Table[row].Answered) {
    Add(scan.IgnoredCount, 1);
    return ReportEffect::ScanIgnored;
  }
  ScanRecord& record = scan.Table[row];
  record.Answered = true;
  Add(scan.ReportCount, 1);
  if (result.Outcome == ScanOutcome::Alive) {
    const std::int64_t us = std::max<std::int64_t>(result.RttUs, 0);
    record.PingTime = std::to_string(us / 1000);
    record.RttUs = us;
    record.Ttl = result.Ttl >= 0 ? std::to_string(result.Ttl) : std::string();
    record.HostName = TrimSpaces(RowFieldText(result.Name));
    record.MacAddress = IsZeroMacText(result.Mac) ? std::string() : TrimSpaces(RowFieldText(result.Mac));
    Add(scan.AliveCount, 1);
  } else {
    record.PingTime = "Dead";
    record.Reason = result.Reason;
    Add(scan.DeadCount, 1);
  }
  if (scan.RemainingCount > 0) --scan.RemainingCount;
  return ReportEffect::ScanCounted;
}

bool CloseLostRow(std::size_t row, ScanProgress& scan) {
  if (row + 1 >= scan.Table.size() || scan.Table[row].Answered) return false;
  ScanRecord& record = scan.Table[row];
  record.Answered = true;
  record.PingTime = std::string(LostPingTime);
  Add(scan.ReportCount, 1);
  Add(scan.LostCount, 1);
  if (scan.RemainingCount > 0) --scan.RemainingCount;
  return true;
}

}  // namespace korvane
