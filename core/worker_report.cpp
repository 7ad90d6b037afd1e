/*
 * Builds the reply and dead report texts a worker sends, and converts a report to its datagram and
 * back. MakeWorkerReport places a text and its NUL in the fixed 255-byte buffer;
 * EncodeReportDatagram writes the two little-endian header words and the payload;
 * DecodeReportDatagram reads them back bounded by cbData, the bytes present and the buffer;
 * ReportText recovers the text up to the first NUL.
 */
#include "core/worker_report.h"

#include <algorithm>
#include <cstring>

#include "core/clean_text.h"
#include "core/scan_result.h"

namespace korvane {
namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
  // Bytes 03 00 00 00 read as 3.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

void WriteLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::string Decimal(std::uint32_t value) { return std::to_string(value); }

}  // namespace

std::vector<std::string_view> SplitCommas(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    // An empty text gives one empty field; "a," gives "a" and "".
    if (comma == std::string_view::npos) {
      fields.push_back(text.substr(start));
      return fields;
    }
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

std::optional<WorkerReport> MakeWorkerReport(std::string_view text) {
  // A 254-character text gives cbData 255, its NUL in the buffer's last byte.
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
  // A cbData above 255 never reads past Data.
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
  // With cbData 300 and 20 bytes present, 20 are copied; the zero-filled rest ends the text there.
  const std::size_t copy = std::min({static_cast<std::size_t>(report.cbData), present, ReportBufferSize});
  if (copy) std::memcpy(report.Data.data(), bytes + ReportHeaderSize, copy);
  return report;
}

std::string ReportText(const WorkerReport& report) {
  const auto* begin = reinterpret_cast<const char*>(report.Data.data());
  // The search covers the whole buffer, not just cbData bytes.
  const void* nul = std::memchr(begin, 0, report.Data.size());
  const std::size_t length =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : report.Data.size();
  return std::string(begin, length);
}

std::string RowFieldText(std::string_view text) {
  std::string field = CleanNetworkText(text);
  for (char& c : field)
    if (c == ',') c = '?';
  return field;
}

std::string BuildReplyReport(std::string_view row, std::uint32_t milliseconds, std::uint32_t ttl,
                             std::string_view host, std::string_view mac) {
  std::string head = std::string(row) + ',' + Decimal(milliseconds) + ',' + Decimal(ttl) + ',';
  std::string tail = ',' + std::string(mac);
  std::string name = RowFieldText(host);
  const std::size_t fixed = head.size() + tail.size();
  // For row "17", 3 ms, TTL 128 and a 17-character MAC, head is 9 and tail 18 characters, leaving
  // 227 for the name; if head and tail alone reach 254 the name becomes empty and the report stays
  // too long.
  if (fixed + name.size() > MaxReportText)
    name = std::string(Utf8Prefix(name, fixed < MaxReportText ? MaxReportText - fixed : 0));
  return head + name + tail;
}

// The row is not cleaned here.
std::string BuildDeadReport(std::string_view row) { return std::string(row) + ",Dead"; }

}  // namespace korvane
