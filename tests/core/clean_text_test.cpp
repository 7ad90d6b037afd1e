/*
 * Checks how text from the network and from workers is cleaned before it is shown or exported.
 * Invalid UTF-8 becomes kFffd once per bad byte, and control characters become "?". Cuts by byte
 * count stop on character boundaries, spreadsheet formulas get a leading apostrophe, and JSON
 * escapes control characters. The last test sends raw reports through OnWorkerReport to show that
 * cleaning happens where a report enters.
 */
#include "core/clean_text.h"

#include <gtest/gtest.h>

#include <string>

#include "core/json_text.h"
#include "core/scan_result.h"
#include "core/scan_rules.h"
#include "core/scan_table.h"
#include "core/worker_report.h"

namespace korvane {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(CleanText, NamesFromTheNetwork) {
  struct Case {
    std::string raw, valid, clean;
  };
  const Case cases[] = {
      {"host-1.lab", "host-1.lab", "host-1.lab"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},                       // clean UTF-8 stays
      {"caf\xE9", "caf" + kFffd, "caf" + kFffd},                             // Latin-1: no UTF-8
      {"\x1B[2Jevil", "\x1B[2Jevil", "?[2Jevil"},                           // ESC
      {"\xC2\x9B" "2J", "\xC2\x9B" "2J", "?2J"},                            // C1 CSI
      {"a\rb\x7F", "a\rb\x7F", "a?b?"},                                     // CR, DEL
      {"\xC0\xAF", kFffd + kFffd, kFffd + kFffd},                           // overlong "/"
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},       // a surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, kFffd + kFffd + kFffd + kFffd},  // > U+10FFFF
      {"x\xE2\x82", "x" + kFffd + kFffd, "x" + kFffd + kFffd},              // cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // four bytes
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // ValidUtf8 only replaces bad bytes. CleanNetworkText also turns ESC, C1 controls, CR and DEL
    // into "?", so control sequences lose their first character.
    EXPECT_EQ(ValidUtf8(c.raw), c.valid) << c.raw;
    EXPECT_EQ(CleanNetworkText(c.raw), c.clean) << c.raw;
  }
}

TEST(CleanText, CutsNeverSplitACharacter) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // 1 + 2 + 4 bytes
  const std::pair<std::size_t, std::string> cases[] = {
      {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xC3\xA9"}, {6, "a\xC3\xA9"}, {7, text}, {99, text}};
  // Utf8Prefix keeps the longest prefix of whole characters that fits the byte count. At 2 bytes
  // the two-byte character would be split, leaving "a". At 6 the four-byte character would be
  // split, leaving 3 bytes.
  for (const auto& [bytes, prefix] : cases) EXPECT_EQ(Utf8Prefix(text, bytes), prefix) << bytes;
  // A worker's report cuts a long name on a character, never inside one.
  const std::string report = BuildReplyReport("7", 1, 64, std::string(200, 'x') + std::string(60, '\xE9'), "");
  EXPECT_LE(report.size(), MaxReportText);
  EXPECT_EQ(ValidUtf8(report), report);
}

TEST(CleanText, SpreadsheetFormulasAreDisarmedInCommaSeparatedFields) {
  const std::pair<std::string, std::string> cases[] = {
      {"=1+1", "'=1+1"}, {"+1", "'+1"}, {"-cmd", "'-cmd"}, {"@SUM(A1)", "'@SUM(A1)"},
      {"host=1", "host=1"}, {"", ""}, {"Dead", "Dead"}};
  // Only a leading =, +, - or @ gets the apostrophe; an "=" later in the field is left as it is.
  for (const auto& [field, safe] : cases) EXPECT_EQ(SpreadsheetSafe(field), safe) << field;
  ScanRecord row{"10.0.0.1", "3", "=HYPERLINK(\"x\")", "", "64"};
  EXPECT_EQ(TextExportLine(1, row), "1,10.0.0.1,3,'=HYPERLINK(\"x\"),,64");
  // The apostrophe goes in first, and then the comma makes the field quoted.
  EXPECT_EQ(CsvField("=1,2"), "\"'=1,2\"");
}

TEST(CleanText, JsonStringsStayValidAndInert) {
  EXPECT_EQ(JsonString("caf\xE9"), "\"caf" + kFffd + "\"");
  EXPECT_EQ(JsonString("\x1B[2J"), "\"\\u001b[2J\"");
  EXPECT_EQ(JsonString("\xC2\x9B" "2J"), "\"\\u009b2J\"");
  EXPECT_EQ(JsonString("\xC2\xA0x"), "\"\xC2\xA0x\"") << "a no-break space is no control";
}

// A report's fields are cleaned where they enter, whichever window receives it.
TEST(CleanText, ReportsAreCleanedWhereTheyEnter) {
  ProcessState process;
  ScanProgress scan;
  scan.Table.assign(2, ScanRecord{});
  const auto report = [](const std::string& text) { return MakeWorkerReport(text).value(); };
  // The first field, 0, picks table row 0. Both the ESC and the BEL of the embedded sequence
  // become "?".
  OnWorkerReport(report("0,3,64,\x1B]0;pwned\x07" "caf\xE9,00-11-22-33-44-55"), ReportWindow::Scan, process, scan);
  EXPECT_EQ(scan.Table[0].HostName, "?]0;pwned?caf" + kFffd);
  OnWorkerReport(report(" \x1B[2J host "), ReportWindow::Ping, process, scan);
  // In the Ping window the text also loses its outer spaces.
  EXPECT_EQ(process.SessionHostText, "?[2J host");
}

}  // namespace
}  // namespace korvane
