#pragma once
// The report a scan worker sends for one probed address and its wire form. How a report
// changes the scan table is scan_table.h's.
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

}  // namespace korvane
