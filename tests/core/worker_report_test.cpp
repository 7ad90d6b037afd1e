// The report codec, the report handler, and the worker's command line and flow.
#include "core/scan_table.h"
#include "core/worker_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/worker_command.h"

namespace korvane {
namespace {

// The tag is overwritten after building the report, so tests can send a valid text under a wrong
// tag. A text MakeWorkerReport refuses fails the expectation and leaves an empty report.
WorkerReport ReportOf(std::string_view text, std::uint32_t tag = WorkerReportTag) {
  std::optional<WorkerReport> report = MakeWorkerReport(text);
  EXPECT_TRUE(report.has_value()) << text;
  WorkerReport r = report.value_or(WorkerReport{});
  r.dwData = tag;
  return r;
}

// Tag and declared length each go in four little-endian bytes, and the payload is appended with no
// NUL. The declared length can therefore disagree with what is present.
std::vector<std::uint8_t> Datagram(std::uint32_t tag, std::uint32_t declared, const std::string& payload) {
  std::vector<std::uint8_t> bytes(8);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<std::uint8_t>(tag >> (8 * i));
    bytes[4 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
  }
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// ---- wire form ------------------------------------------------------------------------

TEST(WorkerReportCodec, ReportCarriesTagLengthTextAndNul) {
  WorkerReport report = ReportOf("17,1,64,,");
  EXPECT_EQ(report.dwData, 3u);
  // cbData counts the terminating NUL: 9 characters plus 1 make 10.
  EXPECT_EQ(report.cbData, 10u);
  std::vector<std::uint8_t> wire = EncodeReportDatagram(report);
  const std::vector<std::uint8_t> expected = {3, 0, 0, 0, 10, 0, 0, 0, '1', '7', ',', '1', ',', '6', '4', ',', ',', 0};
  EXPECT_EQ(wire, expected);
}

TEST(WorkerReportCodec, TextLengthLimit) {
  EXPECT_TRUE(MakeWorkerReport(std::string(254, 'x')).has_value());
  // 254 characters plus the NUL fill the 255-byte buffer exactly, so 255 characters leave no room
  // and are refused.
  EXPECT_FALSE(MakeWorkerReport(std::string(255, 'x')).has_value());
  WorkerReport longest = *MakeWorkerReport(std::string(254, 'x'));
  EXPECT_EQ(longest.cbData, 255u);
  EXPECT_EQ(EncodeReportDatagram(longest).size(), 8u + 255u);
  EXPECT_EQ(ReportText(longest), std::string(254, 'x'));
}

TEST(WorkerReportCodec, RoundTrip) {
  // The empty text and the spaces in " 5 ,Dead" must survive the codec unchanged; trimming is left
  // to the handler.
  for (const char* text : {"", "18,Dead", "17,3,128,host1,00-1A-2B-3C-4D-5E", " 5 ,Dead"}) {
    std::vector<std::uint8_t> wire = EncodeReportDatagram(ReportOf(text));
    std::optional<WorkerReport> back = DecodeReportDatagram(wire.data(), wire.size());
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->dwData, 3u);
    EXPECT_EQ(ReportText(*back), text);
  }
}

// The receiving side's buffer rule on datagrams a worker never sends.
TEST(WorkerReportCodec, DecodingTable) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool decoded;
    std::uint32_t tag;
    std::string text;
  };
  // 255 bytes fill the whole buffer with no room for a NUL, so the decoded text is one character
  // longer than MakeWorkerReport allows.
  const std::string full(255, 'B');
  // A NUL in the middle: the text ends there even though more bytes are declared and present.
  std::string nulInside = "9,Dead";
  nulInside += '\0';
  nulInside += "junk";
  const std::vector<Case> cases = {
      {"header cut short", {3, 0, 0, 0, 5, 0, 0}, false, 0, ""},
      {"header only, nothing declared", Datagram(3, 0, ""), true, 3, ""},
      {"declared more than present: only what is there", Datagram(3, 200, "7,Dead"), true, 3, "7,Dead"},
      {"declared less than present: only the declared bytes", Datagram(3, 2, "7,Dead"), true, 3, "7,"},
      {"255 bytes without NUL: a text of 255 characters", Datagram(3, 255, full), true, 3, full},
      {"payload past 255 bytes is cut", Datagram(3, 4000, std::string(3992, 'C')), true, 3, std::string(255, 'C')},
      {"text ends at its first NUL", Datagram(3, static_cast<std::uint32_t>(nulInside.size()), nulInside), true, 3,
       "9,Dead"},
      {"another tag is still decoded (the handler ignores it)", Datagram(2, 8, std::string("1,Dead\0", 7)), true, 2,
       "1,Dead"},
  };
  for (const Case& c : cases) {
    std::optional<WorkerReport> report = DecodeReportDatagram(c.bytes.data(), c.bytes.size());
    ASSERT_EQ(report.has_value(), c.decoded) << c.what;
    if (!report) continue;
    EXPECT_EQ(report->dwData, c.tag) << c.what;
    EXPECT_EQ(ReportText(*report), c.text) << c.what;
  }
}

// ---- report texts ---------------------------------------------------------------------

TEST(WorkerReportText, BuildTable) {
  struct Case {
    std::string row;
    std::uint32_t ms, ttl;
    std::string host, mac, expected;
  };
  const std::vector<Case> cases = {
      {"17", 3, 128, "host1", "00-1A-2B-3C-4D-5E", "17,3,128,host1,00-1A-2B-3C-4D-5E"},
      {"17", 1, 64, "", "", "17,1,64,,"},
      {"0", 0, 255, "a.example", "", "0,0,255,a.example,"},
      // A "," or a control character would move the MAC into another field.
      {"4", 2, 64, "odd,name", "02-00-00-00-00-01", "4,2,64,odd?name,02-00-00-00-00-01"},
      {"4", 2, 64, "tab\there", "", "4,2,64,tab?here,"},
  };
  // Fields go row, ms, TTL, host, MAC, joined by commas. A comma or control character in the host
  // becomes "?", so the field count stays fixed.
  for (const Case& c : cases) EXPECT_EQ(BuildReplyReport(c.row, c.ms, c.ttl, c.host, c.mac), c.expected);
  // A silent host is reported as its row and the word Dead.
  EXPECT_EQ(BuildDeadReport("18"), "18,Dead");
}

TEST(WorkerReportText, LongHostNameIsCutToFit) {
  const std::string host(253, 'h');
  const std::string text = BuildReplyReport("32767", 1000, 128, host, "00-1A-2B-3C-4D-5E");
  // 15 + 253 + 18 bytes would pass the limit, so only the host is shortened. The row, time, TTL
  // and MAC stay whole, and the text comes out at exactly MaxReportText.
  EXPECT_EQ(text.size(), MaxReportText);
  EXPECT_EQ(text.substr(0, 15), "32767,1000,128,");
  EXPECT_EQ(text.substr(text.size() - 18), ",00-1A-2B-3C-4D-5E");
  // A row too long for any report leaves no room; the flow refuses to send it.
  EXPECT_GT(BuildReplyReport(std::string(300, '1'), 1, 64, "h", "").size(), MaxReportText);
}

// ---- the handler ----------------------------------------------------------------------

struct Counters {
  // Only `ignored` has a default, so the four-value braces used in the tests compare with an
  // ignored count of 0.
  std::int32_t report, alive, dead, remaining, ignored = 0;
  bool operator==(const Counters&) const = default;
};

Counters CountersOf(const ScanProgress& s) {
  // The order must match Counters: report, alive, dead, remaining, ignored.
  return {s.ReportCount, s.AliveCount, s.DeadCount, s.RemainingCount, s.IgnoredCount};
}

// Rows 0..19 get addresses and row 20, the last, stays empty. Counters start at {5, 2, 3, 15}, and
// SessionHostText holds "before" so that any write to it shows.
struct HandlerFixture {
  ProcessState process;
  ScanProgress scan;
  HandlerFixture() {
    process.ReportMode = ReportMode::Scan;
    process.SessionHostText = "before";
    scan.Table.resize(21);  // rows 0..19 and the empty last row
    for (std::size_t i = 0; i + 1 < scan.Table.size(); ++i) scan.Table[i].Address = "10.0.0." + std::to_string(i);
    scan.ReportCount = 5;
    scan.AliveCount = 2;
    scan.DeadCount = 3;
    scan.RemainingCount = 15;
  }
};

TEST(OnWorkerReport, ScanTable) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t row;  // the row to look at
    ScanRecord expected;
    Counters counters;  // after, from {5, 2, 3, 15}
  };
  // Each counted case adds one report and takes one from remaining. Dead adds a dead count and a
  // reply of four or more fields adds an alive count; fewer fields are still counted but raise
  // neither.
  const std::vector<Case> cases = {
      {"no reply", "18,Dead", 18, {"10.0.0.18", "Dead", "", "", ""}, {6, 2, 4, 14}},
      {"reply without name and MAC", "17,1,64,,", 17, {"10.0.0.17", "1", "", "", "64"}, {6, 3, 3, 14}},
      {"reply with everything", "17,3,128,host1,00-1A-2B-3C-4D-5E", 17,
       {"10.0.0.17", "3", "host1", "00-1A-2B-3C-4D-5E", "128"}, {6, 3, 3, 14}},
      {"spaces around fields are removed", " 5 , 12 , 64 , h , 00-11-22-33-44-55 ", 5,
       {"10.0.0.5", "12", "h", "00-11-22-33-44-55", "64"}, {6, 3, 3, 14}},
      {"four fields: the MAC step alone is skipped", "3,7,64,name", 3, {"10.0.0.3", "7", "name", "", "64"},
       {6, 3, 3, 14}},
      {"three fields change neither count", "2,9,64", 2, {"10.0.0.2", "9", "", "", ""}, {6, 2, 3, 14}},
      {"one field: nothing to store, still counted", "4", 4, {"10.0.0.4", "", "", "", ""}, {6, 2, 3, 14}},
      {"leading zeros", "0000000000019,Dead", 19, {"10.0.0.19", "Dead", "", "", ""}, {6, 2, 4, 14}},
      // Samba hosts answer the NetBIOS query with a zero unit ID: no MAC, so the
      // neighbour table can fill it.
      {"an all-zero MAC is no MAC", "6,2,64,smb-host,00-00-00-00-00-00", 6,
       {"10.0.0.6", "2", "smb-host", "", "64"}, {6, 3, 3, 14}},
      {"a MAC with one non-zero byte stays", "6,2,64,,00-00-00-00-00-01", 6,
       {"10.0.0.6", "2", "", "00-00-00-00-00-01", "64"}, {6, 3, 3, 14}},
  };
  for (const Case& c : cases) {
    HandlerFixture f;
    // Every case is counted, even the short or odd ones, because each names a valid row.
    EXPECT_EQ(OnWorkerReport(ReportOf(c.text), ReportWindow::Scan, f.process, f.scan), ReportEffect::ScanCounted) << c.what;
    const ScanRecord& r = f.scan.Table[c.row];
    EXPECT_EQ(r.Address, c.expected.Address) << c.what;
    EXPECT_EQ(r.PingTime, c.expected.PingTime) << c.what;
    EXPECT_EQ(r.HostName, c.expected.HostName) << c.what;
    EXPECT_EQ(r.MacAddress, c.expected.MacAddress) << c.what;
    EXPECT_EQ(r.Ttl, c.expected.Ttl) << c.what;
    EXPECT_EQ(CountersOf(f.scan), c.counters) << c.what;
    // At the scanner window the session host text is never touched.
    EXPECT_EQ(f.process.SessionHostText, "before") << c.what;
    // No other row changed.
    for (std::size_t i = 0; i < f.scan.Table.size(); ++i) {
      if (i == c.row) continue;
      // A row whose ping time and TTL are both empty counts as unchanged.
      EXPECT_TRUE(f.scan.Table[i].PingTime.empty() && f.scan.Table[i].Ttl.empty()) << c.what << " row " << i;
    }
  }
}

// A report that names no scanned row, or a row already answered, changes nothing but
// the count of ignored reports: junk datagrams can neither end a scan early nor move
// its counters.
TEST(OnWorkerReport, ReportsForNoScannedRowAreIgnored) {
  // Only the ignored count may rise, from 0 to 1. Row 21 is past the 21-row table and row 20 is
  // its last row.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a row that is not a number", "x1,Dead"},
      {"a reply whose row is not a number", "abc,5,64,h,m"},
      {"a row outside the table", "21,Dead"},
      {"the empty last row (no address)", "20,Dead"},
      {"a negative row", "-1,2,64,,"},
      {"a huge row", "99999999999999999999,Dead"},
      {"an empty text", ""},
  };
  for (const auto& [what, text] : cases) {
    HandlerFixture f;
    EXPECT_EQ(OnWorkerReport(ReportOf(text), ReportWindow::Scan, f.process, f.scan), ReportEffect::ScanIgnored) << what;
    EXPECT_EQ(CountersOf(f.scan), (Counters{5, 2, 3, 15, 1})) << what;
    for (std::size_t i = 0; i < f.scan.Table.size(); ++i)
      EXPECT_TRUE(f.scan.Table[i].PingTime.empty() && !f.scan.Table[i].Answered) << what << " row " << i;
  }
}

TEST(OnWorkerReport, OnlyTheFirstReportOfARowCounts) {
  HandlerFixture f;
  EXPECT_EQ(OnWorkerReport(ReportOf("7,Dead"), ReportWindow::Scan, f.process, f.scan), ReportEffect::ScanCounted);
  // The first counted report marks the row answered, and that is what refuses the repeats below.
  EXPECT_TRUE(f.scan.Table[7].Answered);
  // " 07 " names row 7 after trimming and leading zeros, so it is a repeat too. A forged reply
  // cannot overwrite the Dead result.
  for (const char* repeat : {"7,Dead", "7,3,64,forged,", " 07 ,Dead"})
    EXPECT_EQ(OnWorkerReport(ReportOf(repeat), ReportWindow::Scan, f.process, f.scan), ReportEffect::ScanIgnored) << repeat;
  EXPECT_EQ(f.scan.Table[7].PingTime, "Dead");
  EXPECT_EQ(f.scan.Table[7].HostName, "");
  // One counted and three ignored: report 6, dead 4, remaining 14, ignored 3.
  EXPECT_EQ(CountersOf(f.scan), (Counters{6, 2, 4, 14, 3}));
}

// However many reports come, the count-down stops at zero and the reports counted never
// pass the rows there are.
TEST(OnWorkerReport, AFloodCannotPushTheCountersPastTheTable) {
  ProcessState process;
  ScanProgress scan;
  // These rows have no address, yet rows 0..99 are counted. So the row index decides, and row 100
  // (the last) and rows 101..149 are ignored.
  scan.Table.resize(101);
  scan.RemainingCount = 100;
  for (int i = 0; i < 1000; ++i)
    OnWorkerReport(ReportOf(std::to_string(i % 150) + ",Dead"), ReportWindow::Scan, process, scan);
  // Of the 1000 reports, i % 150 names each of rows 0..99 six or seven times; only the first of
  // each counts, leaving 900 ignored.
  EXPECT_EQ(scan.ReportCount, 100);
  EXPECT_EQ(scan.DeadCount, 100);
  EXPECT_EQ(scan.RemainingCount, 0);
  EXPECT_EQ(scan.IgnoredCount, 900);
}

TEST(OnWorkerReport, AtThePingWindowItReplacesSessionHostTextOnly) {
  HandlerFixture f;
  // At the ping window the whole text, trimmed at both ends, becomes the session host text; it is
  // not split into fields.
  EXPECT_EQ(OnWorkerReport(ReportOf("  17,3,128,host1,00-1A-2B-3C-4D-5E  "), ReportWindow::Ping, f.process, f.scan),
            ReportEffect::SessionHostChanged);
  EXPECT_EQ(f.process.SessionHostText, "17,3,128,host1,00-1A-2B-3C-4D-5E");
  EXPECT_EQ(CountersOf(f.scan), (Counters{5, 2, 3, 15}));
  EXPECT_TRUE(f.scan.Table[17].PingTime.empty());
}

// A report that reaches the scanner is the scan's, whichever window started last: a ping
// started in the main window during a scan takes none of its reports.
TEST(OnWorkerReport, AtTheScannerWhicheverWindowStartedLast) {
  // The ReportMode the process holds is neither read nor changed by a report at the scanner.
  for (ReportMode last : {ReportMode::None, ReportMode::Ping, ReportMode::Scan}) {
    HandlerFixture f;
    f.process.ReportMode = last;
    EXPECT_EQ(OnWorkerReport(ReportOf("18,Dead"), ReportWindow::Scan, f.process, f.scan), ReportEffect::ScanCounted)
        << static_cast<int>(last);
    EXPECT_EQ(f.scan.Table[18].PingTime, "Dead") << static_cast<int>(last);
    EXPECT_EQ(CountersOf(f.scan), (Counters{6, 2, 4, 14})) << static_cast<int>(last);
    EXPECT_EQ(f.process.SessionHostText, "before") << static_cast<int>(last);
    EXPECT_EQ(f.process.ReportMode, last);
  }
}

TEST(OnWorkerReport, IgnoredReports) {
  struct Case {
    const char* what;
    ReportWindow receiver;
    std::uint32_t tag;
  };
  // A wrong tag is ignored before any window logic, so both windows are checked with it.
  for (const Case& c : std::vector<Case>{{"dwData 2 at the scanner", ReportWindow::Scan, 2},
                                         {"dwData 2 at the ping window", ReportWindow::Ping, 2},
                                         {"dwData 0 at the scanner", ReportWindow::Scan, 0}}) {
    HandlerFixture f;
    EXPECT_EQ(OnWorkerReport(ReportOf("18,Dead", c.tag), c.receiver, f.process, f.scan), ReportEffect::Ignored)
        << c.what;
    EXPECT_EQ(CountersOf(f.scan), (Counters{5, 2, 3, 15})) << c.what;
    EXPECT_TRUE(f.scan.Table[18].PingTime.empty()) << c.what;
    EXPECT_EQ(f.process.SessionHostText, "before") << c.what;
  }
}

TEST(OnWorkerReport, FullBufferWithoutNul) {
  HandlerFixture f;
  const std::string payload = "7," + std::string(253, 'n');
  std::vector<std::uint8_t> wire = Datagram(3, 255, payload);
  std::optional<WorkerReport> report = DecodeReportDatagram(wire.data(), wire.size());
  ASSERT_TRUE(report);
  OnWorkerReport(*report, ReportWindow::Ping, f.process, f.scan);
  // A 255-byte payload without a NUL reaches the session host text whole, not cut to 254.
  EXPECT_EQ(f.process.SessionHostText.size(), 255u);
  EXPECT_EQ(f.process.SessionHostText, payload);
}

// ---- command line ---------------------------------------------------------------------

// A sweep's result lands in its row with the same texts and counters as the worker's
// report for the same answer, and keeps the microseconds the report cannot carry.
TEST(ApplyScanResult, SameRowAsTheWorkersReportWithTheMicroseconds) {
  struct Case {
    ScanResult result;
    const char* report;  // what a worker would have sent for it
  };
  // A result for row 0, marked alive, with the given microseconds, TTL, name and MAC.
  const auto alive = [](std::int64_t us, int ttl, const char* name, const char* mac) {
    ScanResult r;
    r.Row = 0;
    r.Outcome = ScanOutcome::Alive;
    r.RttUs = us;
    r.Ttl = ttl;
    r.Name = name;
    r.Mac = mac;
    return r;
  };
  // Outcome is left at its default, which the comparison with "0,Dead" shows is treated as dead.
  ScanResult dead;
  dead.Row = 0;
  dead.Reason = "host unreachable";
  // Microseconds are cut down to whole milliseconds: 45 gives "0" and 12999 gives "12". Both paths
  // must also replace the comma and tab, drop the all-zero MAC and trim the spaced name alike.
  const Case cases[] = {
      {alive(45, 64, "", ""), "0,0,64,,"},
      {alive(12999, 128, "host-a", "00-1A-2B-3C-4D-5E"), "0,12,128,host-a,00-1A-2B-3C-4D-5E"},
      {alive(1000, 1, "a,b\tc", "00-00-00-00-00-00"), "0,1,1,a?b?c,00-00-00-00-00-00"},
      {alive(3000, 64, " spaced ", ""), "0,3,64, spaced ,"},
      {dead, "0,Dead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    ScanProgress viaReport, viaResult;
    // Two rows: row 0 is the target and row 1 is the table's last row, which never counts.
    viaReport.Table.resize(2);
    viaResult.Table.resize(2);
    viaReport.RemainingCount = viaResult.RemainingCount = 1;
    ProcessState process;
    ASSERT_EQ(OnWorkerReport(ReportOf(c.report), ReportWindow::Scan, process, viaReport), ReportEffect::ScanCounted);
    ASSERT_EQ(ApplyScanResult(c.result, viaResult), ReportEffect::ScanCounted);
    const ScanRecord& a = viaReport.Table[0];
    const ScanRecord& b = viaResult.Table[0];
    EXPECT_EQ(b.PingTime, a.PingTime);
    EXPECT_EQ(b.Ttl, a.Ttl);
    EXPECT_EQ(b.HostName, a.HostName);
    EXPECT_EQ(b.MacAddress, a.MacAddress);
    EXPECT_TRUE(b.Answered);
    EXPECT_EQ(viaResult.AliveCount, viaReport.AliveCount);
    EXPECT_EQ(viaResult.DeadCount, viaReport.DeadCount);
    EXPECT_EQ(viaResult.RemainingCount, 0);
    if (c.result.Outcome == ScanOutcome::Alive) {
      EXPECT_EQ(b.RttUs, c.result.RttUs);
      // A report carries whole milliseconds, so 12999 us becomes "12" and then 12000 us.
      EXPECT_EQ(a.RttUs, std::stoll(a.PingTime) * 1000);  // the report's whole ms
    } else {
      EXPECT_EQ(b.Reason, "host unreachable");
      // A dead row keeps the reason and has no round trip, stored as -1.
      EXPECT_EQ(b.RttUs, -1);
    }
  }
  // Its row answered already, or none of the table's: ignored, as a report would be.
  ScanProgress scan;
  scan.Table.resize(2);
  ASSERT_EQ(ApplyScanResult(alive(5, 64, "", ""), scan), ReportEffect::ScanCounted);
  // Once a row is answered, a second result for it is refused, and its first round trip of 5 us
  // stays.
  EXPECT_EQ(ApplyScanResult(alive(7, 64, "", ""), scan), ReportEffect::ScanIgnored);
  ScanResult stray = alive(7, 64, "", "");
  // Row 1 is the last row of a two-row table, so it is no target.
  stray.Row = 1;  // the empty last row
  EXPECT_EQ(ApplyScanResult(stray, scan), ReportEffect::ScanIgnored);
  stray.Row = -1;
  EXPECT_EQ(ApplyScanResult(stray, scan), ReportEffect::ScanIgnored);
  EXPECT_EQ(scan.IgnoredCount, 3);
  EXPECT_EQ(scan.Table[0].RttUs, 5);
}

// A row answered after the count-down reached 0 (a stop left it at the rows in flight)
// leaves it at 0, whichever way the answer came.
// A host found otherwise than by echo: how it was found travels with the row, and a
// host only the neighbour table vouches for reads alive with no round trip known.
TEST(ApplyScanResult, HostsFoundByArpOrTcpKeepHowAndWhatWasMeasured) {
  struct Case {
    const char* via;
    std::int64_t rttUs;
    const char* pingTime;
  };
  // Whole milliseconds come from the round trip as above, and an unknown round trip (-1) still
  // shows "0".
  const Case cases[] = {{"arp", 830, "0"}, {"tcp:443", 12500, "12"}, {"tcp-rst:22", 2000, "2"}, {"arp", -1, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    ScanProgress scan;
    scan.Table.resize(2);
    ScanResult result;
    result.Row = 0;
    result.Outcome = ScanOutcome::Alive;
    result.RttUs = c.rttUs;
    result.Via = c.via;
    result.Mac = "02-00-00-00-00-0A";
    ASSERT_EQ(ApplyScanResult(result, scan), ReportEffect::ScanCounted);
    EXPECT_EQ(scan.Table[0].PingTime, c.pingTime);
    EXPECT_EQ(scan.Table[0].Ttl, "");  // no TTL without an echo
    EXPECT_EQ(scan.AliveCount, 1);
    // ScanResultOfRow reads the row back into a result, and the method, round trip and MAC must
    // survive the trip.
    const ScanResult back = ScanResultOfRow(scan.Table, 0);
    EXPECT_EQ(back.Outcome, ScanOutcome::Alive);
    EXPECT_EQ(back.Via, c.via);
    EXPECT_EQ(back.RttUs, c.rttUs);
    EXPECT_EQ(back.Mac, "02-00-00-00-00-0A");
  }
}

TEST(ApplyScanResult, TheCountDownNeverGoesBelowZero) {
  ScanProgress scan;
  scan.Table.resize(3);
  ScanResult result;
  result.Row = 0;
  // RemainingCount starts at 0 here, and counting a result leaves it at 0. The default outcome
  // lands as dead.
  ASSERT_EQ(ApplyScanResult(result, scan), ReportEffect::ScanCounted);
  EXPECT_EQ(scan.RemainingCount, 0);
  ProcessState process;
  ASSERT_EQ(OnWorkerReport(ReportOf("1,Dead"), ReportWindow::Scan, process, scan), ReportEffect::ScanCounted);
  EXPECT_EQ(scan.RemainingCount, 0);
  // Both the result and the report count as dead, yet neither takes the count-down below zero.
  EXPECT_EQ(scan.DeadCount, 2);
}

TEST(WorkerCommandLine, PauseValueTable) {
  struct Case {
    const char* field;
    int value;
  };
  // Only leading decimal digits are read, stopping at the first other character. A sign, a leading
  // space or a non-ASCII digit gives 0, leading zeros are allowed, and any value past 2147483646
  // is held at 2147483646.
  for (const Case& c : std::vector<Case>{{"350", 350}, {"A(7)", 0}, {"", 0}, {"12x", 12}, {"-5", 0},
                                         {"0", 0}, {"99999999999999", 2147483646},
                                         // leading zeros, signs, spaces and junk
                                         {"007", 7}, {"+5", 0}, {" 5", 0}, {"5 6", 5}, {"0x10", 0},
                                         {"1,5", 1}, {"\xd9\xa1", 0}, {"4.9", 4},
                                         // the bound, one past it, and past every integer type
                                         {"2147483645", 2147483645}, {"2147483646", 2147483646},
                                         {"2147483647", 2147483646}, {"4294967296", 2147483646},
                                         {"18446744073709551615", 2147483646},
                                         {"18446744073709551616", 2147483646},
                                         {"000000000000000000000000000000000000000042", 42},
                                         {"99999999999999999999999999999999999999999x", 2147483646}}) {
    EXPECT_EQ(PauseValue(c.field), c.value) << c.field;
  }
}

TEST(WorkerCommandLine, ParseTable) {
  // The line holds a handle, three address/row slots and a pause field: eight comma-separated
  // fields.
  Result<WorkerCommand> c = ParseWorkerCommand("4242,10.0.0.1,0,10.0.0.2,1,10.0.0.3,2,350");
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->Handle, 4242u);
  EXPECT_EQ(c->HandleText, "4242");
  EXPECT_EQ(c->Slots[0].Address, "10.0.0.1");
  EXPECT_EQ(c->Slots[0].Row, "0");
  EXPECT_EQ(c->Slots[2].Address, "10.0.0.3");
  EXPECT_EQ(c->Slots[2].Row, "2");
  // PausePasses is the pause value plus one: 350 gives 351.
  EXPECT_EQ(c->PausePasses, 351);
  EXPECT_EQ(c->Targets[0], IpAddress::V4(0x0A000001u));
  EXPECT_EQ(c->Targets[2], IpAddress::V4(0x0A000003u));

  c = ParseWorkerCommand("9,10.0.0.7,6,,,,,A(7)");
  ASSERT_TRUE(c) << c.error();
  EXPECT_TRUE(c->Slots[1].Address.empty());
  EXPECT_FALSE(c->Targets[1]);  // an unused slot names no address
  // "A(7)" reads as 0, so the pause is 0 + 1 = 1 pass.
  EXPECT_EQ(c->PausePasses, 1);  // "A(7)": a pause of one pass

  struct Bad {
    const char* text;
    const char* mentions;
  };
  // The count of fields must be exactly 8. The handle must be a positive number that fits a signed
  // 32-bit value, so 0, 2147483648, empty, signed or junk handles are refused.
  for (const Bad& b : std::vector<Bad>{{"9,10.0.0.1,0", "3 comma-separated fields"},
                                       {"", "1 comma-separated fields"},
                                       {"9,a,0,b,1,c,2", "7 comma-separated fields"},
                                       {"0,a,0,,,,,1", "handle"},
                                       {"x9,a,0,,,,,1", "handle"},
                                       {"2147483648,a,0,,,,,1", "handle"},
                                       {",a,0,,,,,1", "handle"},
                                       {"-5,a,0,,,,,1", "handle"}}) {
    const Result<WorkerCommand> bad = ParseWorkerCommand(b.text);
    EXPECT_FALSE(bad) << b.text;
    EXPECT_NE(bad.error().find(b.mentions), std::string::npos) << b.text << ": " << bad.error();
  }
}

TEST(WorkerCommandLine, CopyCommandLines) {
  WorkerCommand c = *ParseWorkerCommand("77,a1,r1,a2,r2,a3,r3,350");
  // Slots after the given one move to the front, the rest are left empty, and the pause field
  // becomes "A(7)", i.e. one pass.
  EXPECT_EQ(CopyCommandLine(c, 0), "77,a2,r2,a3,r3,,,A(7)");
  EXPECT_EQ(CopyCommandLine(c, 1), "77,a3,r3,,,,,A(7)");
  WorkerCommand two = *ParseWorkerCommand("77,a1,r1,a2,r2,,,350");
  EXPECT_EQ(CopyCommandLine(two, 0), "77,a2,r2,,,,,A(7)");
  // A copy's own command line reads back with the slots moved to the front.
  WorkerCommand copy = *ParseWorkerCommand(CopyCommandLine(c, 0));
  EXPECT_EQ(copy.Slots[0].Address, "a2");
  EXPECT_EQ(copy.Slots[1].Row, "r3");
  EXPECT_TRUE(copy.Slots[2].Address.empty());
  EXPECT_EQ(copy.PausePasses, 1);
}

// ---- the main flow --------------------------------------------------------------------

// Records every call in order, addresses as text; addresses listed in `answersAtEcho`
// answer (at the given echo).
class FakeOps : public WorkerOperations {
 public:
  // An address answers every echo from the given number on; one that is not listed never answers.
  std::map<std::string, int> answersAtEcho;  // address -> 1 or 2
  std::map<std::string, std::string> names, macs;
  std::map<std::string, int> echoes;
  std::vector<std::string> log;
  bool failCopy = false, failSend = false;

  ProbeResult ProbeAddress(const IpAddress& address) override {
    const std::string a = address.ToString();
    const int n = ++echoes[a];
    log.push_back("echo " + a);
    auto it = answersAtEcho.find(a);
    // An answer is alive, 4 ms, TTL 63, which shows up as "4,63" in the expected reports. The
    // default result is silence.
    if (it != answersAtEcho.end() && n >= it->second) return {true, 4, 63};
    return {};
  }
  std::string LookUpHostName(const IpAddress& address) override {
    const std::string a = address.ToString();
    log.push_back("name " + a);
    // The count is checked first so that the lookup does not add an empty entry; unknown addresses
    // get "".
    return names.count(a) ? names[a] : "";
  }
  std::string LookUpAdapterMac(const IpAddress& address) override {
    const std::string a = address.ToString();
    log.push_back("mac " + a);
    return macs.count(a) ? macs[a] : "";
  }
  Status StartCopy(const std::string& line) override {
    log.push_back("copy " + line);
    return failCopy ? Status(Fail("no process")) : Ok();
  }
  Status SendReport(std::uint32_t handle, const std::string& text) override {
    log.push_back("report " + std::to_string(handle) + " " + text);
    return failSend ? Status(Fail("no receiver")) : Ok();
  }
  void Pause(int passes) override { log.push_back("pause " + std::to_string(passes)); }
};

TEST(WorkerFlow, Table) {
  struct Case {
    const char* what;
    std::string command;
    std::map<std::string, int> answers;
    // Each slot is echoed up to twice. On an answer, a copy for the remaining slots starts before
    // any lookup; the MAC is looked up only when a name was found. A pause follows every report
    // except slot 3's.
    std::vector<std::string> expected;  // after the three start-up pauses
  };
  // a, b, c: three hosts.
  const std::vector<Case> cases = {
      {"only slot 1, silent: two echoes, one report, one pause",
       "5,10.0.0.1,1,,,,,350",
       {},
       {"echo 10.0.0.1", "echo 10.0.0.1", "report 5 1,Dead", "pause 351"}},
      {"slot 1 answers: copy for slots 2 and 3 before any lookup; only the slot-1 report",
       "5,10.0.0.1,1,10.0.0.2,2,10.0.0.3,3,350",
       {{"10.0.0.1", 1}},
       {"echo 10.0.0.1", "copy 5,10.0.0.2,2,10.0.0.3,3,,,A(7)", "name 10.0.0.1", "mac 10.0.0.1",
        "report 5 1,4,63,name-a,02-AA", "pause 351"}},
      {"slot 1 silent, slot 2 answers at the second echo: copy for slot 3",
       "5,10.0.0.1,1,10.0.0.2,2,10.0.0.3,3,A(7)",
       {{"10.0.0.2", 2}},
       {"echo 10.0.0.1", "echo 10.0.0.1", "report 5 1,Dead", "pause 1", "echo 10.0.0.2", "echo 10.0.0.2",
        "copy 5,10.0.0.3,3,,,,,A(7)", "name 10.0.0.2", "report 5 2,4,63,,", "pause 1"}},
      {"slot 2 answers and slot 3 is empty: no copy",
       "5,10.0.0.1,1,10.0.0.2,2,,,0",
       {{"10.0.0.2", 1}},
       {"echo 10.0.0.1", "echo 10.0.0.1", "report 5 1,Dead", "pause 1", "echo 10.0.0.2", "name 10.0.0.2",
        "report 5 2,4,63,,", "pause 1"}},
      {"all three silent: three Dead reports, pauses after the first two",
       "5,10.0.0.1,1,10.0.0.2,2,10.0.0.3,3,2",
       {},
       {"echo 10.0.0.1", "echo 10.0.0.1", "report 5 1,Dead", "pause 3", "echo 10.0.0.2", "echo 10.0.0.2",
        "report 5 2,Dead", "pause 3", "echo 10.0.0.3", "echo 10.0.0.3", "report 5 3,Dead"}},
      {"slot 3 answers: no copy, no pause after the last report",
       "5,10.0.0.1,1,10.0.0.2,2,10.0.0.3,3,0",
       {{"10.0.0.3", 1}},
       {"echo 10.0.0.1", "echo 10.0.0.1", "report 5 1,Dead", "pause 1", "echo 10.0.0.2", "echo 10.0.0.2",
        "report 5 2,Dead", "pause 1", "echo 10.0.0.3", "name 10.0.0.3", "mac 10.0.0.3",
        "report 5 3,4,63,name-c,"}},
      {"addresses are read once as the window reads them, and passed on to a copy as written",
       "5, 010.0.0.1 ,1, 010.000.000.002,2,,,0",
       {{"10.0.0.1", 1}},
       {"echo 10.0.0.1", "copy 5, 010.000.000.002,2,,,,,A(7)", "name 10.0.0.1", "mac 10.0.0.1",
        "report 5 1,4,63,name-a,02-AA", "pause 1"}},
      {"text that is no address is not probed at all, and reported dead",
       "5,host.example,1,10.0.0.256,2,255.255.255.255,3,0",
       {},
       {"report 5 1,Dead", "pause 1", "report 5 2,Dead", "pause 1", "report 5 3,Dead"}},
      {"an IPv6 address is probed as such",
       "5,fd77:1::2,1,,,,,0",
       {},
       {"echo fd77:1::2", "echo fd77:1::2", "report 5 1,Dead", "pause 1"}},
  };
  for (const Case& c : cases) {
    FakeOps ops;
    ops.answersAtEcho = c.answers;
    ops.names = {{"10.0.0.1", "name-a"}, {"10.0.0.3", "name-c"}};
    ops.macs = {{"10.0.0.1", "02-AA"}};
    const Result<WorkerCommand> command = ParseWorkerCommand(c.command);
    ASSERT_TRUE(command) << command.error();
    // The flow must succeed in each case; failures are covered in the next test.
    const Status run = RunWorker(*command, ops);
    EXPECT_TRUE(run.ok()) << c.what << ": " << run.error();
    std::vector<std::string> startup(ops.log.begin(), ops.log.begin() + 3);
    const std::string pause = "pause " + std::to_string(command->PausePasses);
    // Start-up always pauses 1, then 11, then the command's own PausePasses, before slot 1.
    EXPECT_EQ(startup, (std::vector<std::string>{"pause 1", "pause 11", pause})) << c.what;
    std::vector<std::string> rest(ops.log.begin() + 3, ops.log.end());
    EXPECT_EQ(rest, c.expected) << c.what;
  }
}

TEST(WorkerFlow, FailuresEndTheWorkerAfterWhatWasSent) {
  {
    FakeOps ops;
    ops.answersAtEcho = {{"10.0.0.1", 1}};
    // The copy fails after slot 1 answered, so the worker returns that error and skips the lookups
    // and the report.
    ops.failCopy = true;
    const Status run = RunWorker(*ParseWorkerCommand("5,10.0.0.1,1,10.0.0.2,2,,,0"), ops);
    EXPECT_FALSE(run.ok());
    EXPECT_EQ(run.error(), "no process");
    EXPECT_EQ(ops.log.back(), "copy 5,10.0.0.2,2,,,,,A(7)");  // no lookup, no report after it
  }
  {
    FakeOps ops;
    ops.failSend = true;
    const Status run = RunWorker(*ParseWorkerCommand("5,10.0.0.1,1,10.0.0.2,2,,,0"), ops);
    EXPECT_FALSE(run.ok());
    EXPECT_EQ(run.error(), "no receiver");
    // The first send fails, so the worker stops with its error before touching slot 2.
    EXPECT_EQ(ops.log.back(), "report 5 1,Dead");  // slot 2 is never probed
  }
  {
    FakeOps ops;
    const std::string longRow(260, '7');
    // Slot 2's 260-character row makes a Dead report longer than 254 characters. It is refused
    // only after both echoes, so the log ends report, pause, echo, echo.
    const Status run = RunWorker(*ParseWorkerCommand("5,10.0.0.2,1,10.0.0.1," + longRow + ",,,0"), ops);
    EXPECT_FALSE(run.ok());
    EXPECT_NE(run.error().find("longer than 254"), std::string::npos) << run.error();
    EXPECT_EQ(ops.log.back(), "echo 10.0.0.1");  // the over-long report was not sent
    EXPECT_EQ(ops.log[ops.log.size() - 4], "report 5 1,Dead");
  }
}

}  // namespace
}  // namespace korvane
