// The scanner's plain rules: range enumeration, dispatch plan, default range, grid
// window and rows, filters, option texts and export lines.
#include <gtest/gtest.h>

#include <set>

#include "core/address_rules.h"
#include "core/contrast.h"
#include "core/scan_rules.h"
#include "core/worker_command.h"
#include "tests/support/scan_rows.h"

namespace korvane {
namespace {

// value() throws when the text is rejected, so a mistyped literal in a test fails that test rather
// than giving made-up parts.
AddressParts Parts(const char* text) { return SplitAddressParts(text).value(); }

using testing_support::Flat;

// ---------------------------------------------------------------------------------------
// Enumeration

TEST(ScanExport, AddedFieldsAreQuotedOnlyWhenTheyMustBe) {
  // In these cases quoting follows a comma, a double quote or a line break; inner quotes are
  // doubled, and empty text stays empty rather than becoming two quotes.
  struct Case { const char* text; const char* field; };
  const Case cases[] = {
      {"", ""},
      {"IGT", "IGT"},
      {"(locally administered)", "(locally administered)"},
      {"Cisco Systems, Inc", "\"Cisco Systems, Inc\""},
      {"JSC \"MASSA-K\"", "\"JSC \"\"MASSA-K\"\"\""},
      {"two\nlines", "\"two\nlines\""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(ScanRange, PartsOfNormalFormsOnly) {
  EXPECT_EQ(Parts("10.0.1.255"), (AddressParts{10, 0, 1, 255}));
  EXPECT_EQ(Parts("0.0.0.0"), (AddressParts{0, 0, 0, 0}));
  // Only four dot-separated decimal parts of 0..255 pass: a missing or extra part, an empty part,
  // 256, a letter, a leading space or a trailing dot all give no value.
  for (const char* bad : {"", "10.0.1", "10.0.1.1.1", "10..1.1", "10.0.1.256", "10.0.1.a", " 10.0.1.1", "10.0.1."})
    EXPECT_FALSE(SplitAddressParts(bad)) << bad;
}

TEST(ScanRange, CountIsTheProductOfTheFourSpans) {
  struct Case { const char* first; const char* last; std::int64_t count; };
  const Case cases[] = {
      {"192.168.1.250", "192.168.2.5", 0},   // the fourth part runs down
      {"10.0.1.1", "10.0.2.3", 6},
      {"10.1.1.200", "10.1.1.100", 0},
      {"10.1.1.7", "10.1.1.7", 1},
      {"192.168.1.0", "192.168.1.255", 256},
      {"1.1.1.1", "2.2.2.2", 16},
      {"10.0.0.0", "10.0.127.255", 32768},
      {"10.0.0.0", "10.0.128.255", 33024},
      {"10.2.0.0", "10.1.255.255", 0},       // the second part runs down
      {"0.0.0.0", "255.255.255.255", 4294967296LL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RangeAddressCount(Parts(c.first), Parts(c.last)), c.count) << c.first << " - " << c.last;
}

TEST(ScanRange, AddressesComeInLoopOrder) {
  EXPECT_EQ(RangeAddresses(Parts("10.0.1.1"), Parts("10.0.2.3")),
            (std::vector<std::string>{"10.0.1.1", "10.0.1.2", "10.0.1.3", "10.0.2.1", "10.0.2.2", "10.0.2.3"}));
  EXPECT_TRUE(RangeAddresses(Parts("192.168.1.250"), Parts("192.168.2.5")).empty());
  EXPECT_EQ(RangeAddresses(Parts("10.1.1.7"), Parts("10.1.1.7")), std::vector<std::string>{"10.1.1.7"});

  const auto most = RangeAddresses(Parts("10.0.0.0"), Parts("10.0.127.255"));
  ASSERT_EQ(most.size(), 32768u);
  EXPECT_EQ(most[255], "10.0.0.255");
  EXPECT_EQ(most[256], "10.0.1.0");
  EXPECT_EQ(most.back(), "10.0.127.255");
  EXPECT_TRUE(RangeAddresses(Parts("10.0.0.0"), Parts("10.0.128.255")).empty()) << "above the limit";
}

TEST(ScanRange, Messages) {
  // The name is trimmed on both sides and followed by two spaces and the message, so an empty name
  // leaves the text starting with two spaces.
  EXPECT_EQ(InvalidAddressMessage("  host-a "), "host-a  is an invalid IP address  ");
  EXPECT_EQ(InvalidAddressMessage(""), "  is an invalid IP address  ");
  // Only these pieces of the refusal are checked: the count, the 32768 limit and the range written
  // as "first to last", not the wording around them.
  const std::string refusal = RangeTooLargeMessage("10.0.0.0", "10.0.128.255", 33024);
  EXPECT_NE(refusal.find("33024"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("32768"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("10.0.0.0 to 10.0.128.255"), std::string::npos) << refusal;
}

// ---------------------------------------------------------------------------------------
// Dispatch

std::vector<WorkerLaunch> Singles(int from, int to) {
  std::vector<WorkerLaunch> v;
  // One single-row launch per row from "from" to "to" inclusive, each written as {first row, row
  // count}.
  for (int r = from; r <= to; ++r) v.push_back({r, 1});
  return v;
}

std::vector<WorkerLaunch> Join(std::vector<WorkerLaunch> a, const std::vector<WorkerLaunch>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ScanDispatch, PlanForTypicalSizes) {
  // A triple starts at row r only while more than 25 rows follow r; every row after that gets its
  // own launch. For 100 rows that gives triples at 0, 3, ..., 72 and singles for 75..99; 27 rows
  // give one triple and singles 3..26; 26 rows or fewer are all singles.
  std::vector<WorkerLaunch> triples100;
  for (int r = 0; r <= 72; r += 3) triples100.push_back({r, 3});
  struct Case { int count; std::vector<WorkerLaunch> plan; };
  const Case cases[] = {
      {0, {}},
      {1, {{0, 1}}},
      {26, Singles(0, 25)},
      {27, Join({{0, 3}}, Singles(3, 26))},
      {30, Join({{0, 3}, {3, 3}}, Singles(6, 29))},  // rows 4 and 5 are not launched twice
      {100, Join(triples100, Singles(75, 99))},
  };
  for (const auto& c : cases) EXPECT_EQ(DispatchPlan(c.count), c.plan) << c.count << " addresses";
}

// For every size up to 300 the launches must tile the rows from 0 with no gap or overlap and use
// only 1 or 3 rows.
TEST(ScanDispatch, EveryRowGoesToExactlyOneWorkerInOrder) {
  for (int count = 1; count <= 300; ++count) {
    int next = 0, singles = 0;
    for (const auto& launch : DispatchPlan(count)) {
      ASSERT_EQ(launch.FirstRow, next) << count;
      ASSERT_TRUE(launch.Rows == 1 || launch.Rows == 3) << count;
      if (launch.Rows == 1) ++singles;
      // A triple never reaches into the last 26 rows' own workers.
      if (launch.Rows == 3) {
        // count - (FirstRow + 1) is the number of rows after the triple's first row, and it must
        // exceed 25.
        ASSERT_GT(count - (launch.FirstRow + 1), 25) << count;
      }
      next += launch.Rows;
    }
    EXPECT_EQ(next, count) << count;
    // From 27 rows on the singles number 24, 25 or 26, depending on the multiple of 3 where the
    // last triple ends; below 27 every row is a single.
    EXPECT_GE(singles, std::min(count, 24)) << count;
  }
}

// A command line is the handle, then three address,row pairs with unused pairs left empty, then
// the delay. Parsed back, PausePasses is the delay plus one: 350 gives 351 and 0 gives 1.
TEST(ScanDispatch, CommandLinesReadBackAsWorkerCommands) {
  const WorkerSlot one[] = {{"10.0.0.1", "0"}};
  EXPECT_EQ(ScanWorkerCommandLine(7, one, 350), "7,10.0.0.1,0,,,,,350");
  const WorkerSlot three[] = {{"10.0.0.4", "3"}, {"10.0.0.5", "4"}, {"10.0.0.6", "5"}};
  const std::string line = ScanWorkerCommandLine(123456, three, 0);
  EXPECT_EQ(line, "123456,10.0.0.4,3,10.0.0.5,4,10.0.0.6,5,0");
  auto parsed = ParseWorkerCommand(line);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Handle, 123456u);
  EXPECT_EQ(parsed->Slots[2].Address, "10.0.0.6");
  EXPECT_EQ(parsed->Slots[2].Row, "5");
  EXPECT_EQ(parsed->PausePasses, 1);
  auto single = ParseWorkerCommand(ScanWorkerCommandLine(9, one, 350));
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->Slots[1].Address.empty());
  EXPECT_EQ(single->PausePasses, 351);
}

// ---------------------------------------------------------------------------------------
// Default range

TEST(ScanDefaults, RangeFromTheLocalAddress) {
  struct Case { const char* local; const char* start; };
  const Case starts[] = {
      {"192.168.1.37", "192.168.1.0"}, {"10.1.2.3", "10.1.2.0"},   {"127.0.0.1", "127.0.0.0"},
      {"10.0.0.100", "10.0.0.0"},      {"10.0.0.", "10.0.0.0"},     {"", ""},
      {"abcdefg", "abc0"},             {"ab", "0"},
  };
  // With a dot, the text after the last dot becomes 0, and an empty local address gives an empty
  // start; the dotless inputs fix the outputs for text that is no address.
  for (const auto& c : starts) EXPECT_EQ(DefaultRangeStart(c.local), c.start) << c.local;
  // In these cases the end turns x.y.z.0 into x.y.z.255, so DefaultRangeStart's output fed in
  // covers the whole fourth-part span, and empty stays empty.
  EXPECT_EQ(DefaultRangeEnd("192.168.1.0"), "192.168.1.255");
  EXPECT_EQ(DefaultRangeEnd("10.1.2.0"), "10.1.2.255");
  EXPECT_EQ(DefaultRangeEnd(""), "");
  EXPECT_EQ(DefaultRangeEnd(DefaultRangeStart("10.1.2.3")), "10.1.2.255");
}

// ---------------------------------------------------------------------------------------
// Grid

TEST(ScanGrid, ScrollBounds) {
  struct Case { int rows; ScrollBounds bounds; };
  // With 26 rows or fewer both bounds are rows - 1, giving -1 for an empty table. Above 26 the
  // first bound stays 25, the last row a full 26-row window can end on, and Maximum is rows - 1.
  const Case cases[] = {{0, {-1, -1}}, {1, {0, 0}}, {10, {9, 9}}, {26, {25, 25}}, {27, {25, 26}},
                        {100, {25, 99}}, {254, {25, 253}}};
  for (const auto& c : cases) EXPECT_EQ(GridScrollBounds(c.rows), c.bounds) << c.rows;
}

TEST(ScanGrid, WindowRules) {
  struct Case { const char* what; int value, total, maximum; GridWindow window; };
  // The window ends on the scroll value and spans up to 26 rows: Last = value and First = value -
  // 25 once that is not negative. A finished table of more than 26 rows lifts a value below 25 to
  // 25, so the window stays full at {0, 25}. While dispatching (total 0) the value is the last
  // dispatched row, and the window starts at 0 until row 25 is passed.
  const Case cases[] = {
      {"10 rows, any value", 9, 10, 9, {0, 9}},
      {"10 rows while dispatching", 9, 0, 9, {0, 9}},
      {"a few rows dispatched", 4, 0, 4, {0, 4}},
      {"100 rows running, following row 49", 49, 0, 49, {24, 49}},
      {"26 rows dispatched", 25, 0, 25, {0, 25}},
      {"27 rows dispatched", 26, 0, 26, {1, 26}},
      {"100 rows done, scrolled to 40", 40, 100, 99, {15, 40}},
      {"100 rows done, at the minimum", 25, 100, 99, {0, 25}},
      {"100 rows done, at the end", 99, 100, 99, {74, 99}},
      {"254 rows done, at the end", 253, 254, 253, {228, 253}},
      {"value below 25 with more than 25 rows", 3, 100, 99, {0, 25}},
      {"25 rows done", 24, 25, 24, {0, 24}},
      {"24 rows done", 23, 24, 23, {0, 23}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChooseGridWindow(c.value, c.total, c.maximum), c.window) << c.what;
}

TEST(ScanGrid, RowTextsAndColours) {
  EXPECT_EQ(RowColourText(RowColour::Cleared), "#C0FFFF");
  EXPECT_EQ(RowColourText(RowColour::Pending), "#FFC0FF");
  EXPECT_EQ(RowColourText(RowColour::Dead), "#FFFFC0");
  EXPECT_EQ(RowColourText(RowColour::Alive), "#80FF80");
  EXPECT_EQ(GridRow{}.Colour, RowColour::Cleared);

  struct Case { const char* ping; const char* shown; RowColour colour; };
  // Surrounding spaces are ignored when the ping is classed (blank means pending, " Dead" means
  // dead), but case is not. A time is shown trimmed with " ms" added, while a Dead text is shown
  // as stored.
  const Case cases[] = {
      {"", "Ping ...", RowColour::Pending},   {"  ", "Ping ...", RowColour::Pending},
      {"Dead", "Dead", RowColour::Dead},      {" Dead", " Dead", RowColour::Dead},
      {"3", "3 ms", RowColour::Alive},        {" 5 ", "5 ms", RowColour::Alive},
      {"dead", "dead ms", RowColour::Alive},  // exact comparison, as the filters
  };
  for (const auto& c : cases) {
    ScanRecord record{"10.0.0.9", c.ping, "host9", "00-0C-29-4F-8E-35", "64"};
    // The first argument is the zero-based position; No shows it one-based with a trailing dot, so
    // 15 gives "16.".
    GridRow row = RowView(15, record);
    EXPECT_EQ(row.Ping, c.shown) << "[" << c.ping << "]";
    EXPECT_EQ(row.Colour, c.colour) << "[" << c.ping << "]";
    EXPECT_EQ(row.No, "16.");
    EXPECT_EQ(row.Address, "10.0.0.9");
    EXPECT_EQ(row.Host, "host9");
    EXPECT_EQ(row.Mac, "00-0C-29-4F-8E-35");
    EXPECT_EQ(row.Ttl, "64");
  }
}

ScanTable NumberedTable(int rows) {
  // Builds "rows" data rows plus the closing empty record the scan table keeps. Addresses run
  // 10.0.(i / 256).(i % 256) and pings cycle through Dead, a number under 7, and blank.
  ScanTable table(static_cast<std::size_t>(rows) + 1);
  for (int i = 0; i < rows; ++i) {
    table[static_cast<std::size_t>(i)].Address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    table[static_cast<std::size_t>(i)].PingTime = i % 3 == 0 ? "Dead" : i % 3 == 1 ? std::to_string(i % 7) : "";
  }
  return table;
}

TEST(ScanGrid, DrawsOnlyTheWindowWhateverTheTableSize) {
  for (int rows : {10, 100, 254}) {
    const ScanTable table = NumberedTable(rows);
    const ScrollBounds bounds = GridScrollBounds(rows);
    // Passing the bounds' maximum as the value with total = rows is the finished-scan view
    // scrolled to the end.
    const GridWindow window = ChooseGridWindow(bounds.Maximum, rows, bounds.Maximum);
    const GridDrawing drawing = DrawGridWindow(table, window);
    EXPECT_TRUE(drawing.Complete) << rows << ": " << drawing.Complete.error();
    const GridRows& grid = drawing.Rows;
    const int shown = window.Last - window.First + 1;
    // The window never covers more than 26 rows, so the number of drawn rows is min(rows, 26).
    EXPECT_EQ(shown, std::min(rows, 26)) << rows;
    for (int r = 0; r < GridRowCount; ++r) {
      if (r < shown) {
        EXPECT_EQ(grid[r], RowView(window.First + r, table[static_cast<std::size_t>(window.First + r)])) << rows;
      } else {
        // Grid slots past the shown count must remain a default GridRow rather than hold stale
        // data.
        EXPECT_EQ(grid[r], GridRow{}) << rows << " row " << r << " beyond the data stays cleared";
      }
    }
    // The last drawn slot is the table's last data row, so its one-based label equals the row
    // count.
    EXPECT_EQ(grid[shown - 1].No, std::to_string(rows) + ".");
  }

  const ScanTable table = NumberedTable(100);
  // Scrolled to 40 in 100 rows the window is {15, 40}: slot 0 is table row 15 (No "16.") and slot
  // 25 is row 40 (No "41.").
  const GridRows scrolled = DrawGridWindow(table, ChooseGridWindow(40, 100, 99)).Rows;
  EXPECT_EQ(scrolled[0].No, "16.");
  EXPECT_EQ(scrolled[0].Address, "10.0.0.15");
  EXPECT_EQ(scrolled[25].No, "41.");
}

TEST(ScanGrid, DrawingStopsAtAnIndexOutsideTheTable) {
  // 5 data rows plus the closing empty one give indices 0..5. The window {0, 9} reaches index 6
  // first, so drawing stops there with an error naming Row 6; slots 0..5 are drawn and slot 6
  // onward stays default.
  const ScanTable small = NumberedTable(5);  // rows 0..5
  GridDrawing drawing = DrawGridWindow(small, {0, 9});
  EXPECT_NE(drawing.Complete.error().find("Row 6"), std::string::npos) << drawing.Complete.error();
  EXPECT_EQ(drawing.Rows[5].Ping, "Ping ...") << "the empty last row is drawn";
  EXPECT_EQ(drawing.Rows[6], GridRow{});
  // A 41-row window overflows the 26 grid slots: the 26 slots are filled and Complete reports
  // failure.
  drawing = DrawGridWindow(NumberedTable(100), {0, 40});
  EXPECT_FALSE(drawing.Complete) << "only 26 grid rows exist";
  EXPECT_EQ(drawing.Rows[25].No, "26.");
}

// A taller grid of n rows keeps the design's rule with n - 1 for 25.
TEST(ScanGrid, WindowAndBoundsForMoreRows) {
  struct Case { const char* what; int rows, value, total, maximum; GridWindow window; };
  const Case cases[] = {
      {"40 rows, 100 done, at the end", 40, 99, 100, 99, {60, 99}},
      {"40 rows, 100 done, value below 39", 40, 10, 100, 99, {0, 39}},
      {"40 rows, 100 done, scrolled to 50", 40, 50, 100, 99, {11, 50}},
      {"40 rows, 30 done", 40, 29, 30, 29, {0, 29}},
      {"40 rows, running, following row 60", 40, 60, 0, 60, {21, 60}},
      {"40 rows, running, 39 dispatched", 40, 38, 0, 38, {0, 38}},
      {"26 rows as the design", 26, 40, 100, 99, {15, 40}},
  };
  // The grid height is passed as a fourth argument, and First is value - (rows - 1) once that is
  // not negative. For example, a 40-row grid scrolled to 50 in 100 rows gives {11, 50}.
  for (const auto& c : cases) EXPECT_EQ(ChooseGridWindow(c.value, c.total, c.maximum, c.rows), c.window) << c.what;
  EXPECT_EQ(GridScrollBounds(100, 40), (ScrollBounds{39, 99}));
  EXPECT_EQ(GridScrollBounds(40, 40), (ScrollBounds{39, 39}));
  EXPECT_EQ(GridScrollBounds(41, 40), (ScrollBounds{39, 40}));
  // A table shorter than the grid takes both bounds from its own last row: 12 rows in a 40-row
  // grid give {11, 11}.
  EXPECT_EQ(GridScrollBounds(12, 40), (ScrollBounds{11, 11}));
  // At the design's 26 rows the defaults are the same rule.
  for (int rows : {0, 1, 10, 26, 27, 100})
    EXPECT_EQ(GridScrollBounds(rows, GridRowCount), GridScrollBounds(rows)) << rows;

  const ScanTable table = NumberedTable(100);
  // Rows has one entry per grid row (40 here). Each entry records its table Position next to the
  // one-based No, and slot 0 holds row 60 when scrolled to the end.
  const GridDrawing drawing = DrawGridWindow(table, ChooseGridWindow(99, 100, 99, 40), 40);
  ASSERT_EQ(drawing.Rows.size(), 40u);
  EXPECT_TRUE(drawing.Complete);
  EXPECT_EQ(drawing.Rows[0].No, "61.");
  EXPECT_EQ(drawing.Rows[0].Position, 60);
  EXPECT_EQ(drawing.Rows[39].No, "100.");
}

TEST(ScanGrid, DeadRowsSayWhy) {
  struct Case { ScanRecord record; const char* reason; };
  // A Dead record with a stored reason shows that reason, and one without reads "no reply". The
  // LostPingTime marker has its own text, and a time or a blank ping has no reason. RowView
  // carries the same text in Reason.
  const Case cases[] = {
      {{"10.0.0.1", "Dead", "", "", "", true, "host unreachable"}, "host unreachable"},
      {{"10.0.0.1", "Dead", "", "", "", true, "timeout"}, "timeout"},
      {{"10.0.0.1", "Dead", "", "", ""}, "no reply"},  // a worker says no more
      {{"10.0.0.1", std::string(LostPingTime), "", "", ""},
       "no report: the worker ended or its time ran out without one"},
      {{"10.0.0.1", "3", "", "", ""}, ""},
      {{"10.0.0.1", "", "", "", ""}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoReplyReason(c.record), c.reason) << c.record.PingTime;
    EXPECT_EQ(RowView(0, c.record).Reason, c.reason) << c.record.PingTime;
  }
}

// The tool tip of a host that ignores ping: known to the neighbour table after a dead
// echo (the row stays "Dead"), or found by the sweep's second look.
TEST(ScanGrid, HostsThatIgnorePingSayHowTheyAreKnown) {
  auto record = [](const char* ping, const char* mac, const char* via, std::int64_t rttUs) {
    // Sets the sixth field to true and fills Via and RttUs, which the brace form here leaves out.
    ScanRecord r{"10.0.0.7", ping, "", mac, "", true};
    r.Via = via;
    r.RttUs = rttUs;
    return r;
  };
  struct Case {
    ScanRecord record;
    const char* ping;
    const char* tip;
  };
  // A Dead row whose record holds a MAC reads as answering ARP. For a live row Via tells how it
  // was found: "arp" with ping 1 and 830 us shows "1 ms", while ping 0 with RttUs -1 shows "ARP".
  // "tcp:" and "tcp-rst:" read as an accepted and a refused connection on that port, and "echo"
  // has no tip.
  const Case cases[] = {
      {record("Dead", "02-00-00-00-00-0A", "", -1), "Dead", "answers ARP (MAC 02-00-00-00-00-0A), ignores ping"},
      {record("Dead", "", "", -1), "Dead", "no reply"},
      {record("1", "02-00-00-00-00-0A", "arp", 830), "1 ms", "found by ARP: ignores ping"},
      {record("0", "02-00-00-00-00-0A", "arp", -1), "ARP", "found by ARP: ignores ping"},
      {record("12", "", "tcp:443", 12400), "12 ms", "found by TCP: port 443 accepted a connection; ignores ping"},
      {record("2", "", "tcp-rst:22", 2100), "2 ms", "found by TCP: port 22 refused the connection; ignores ping"},
      {record("3", "02-00-00-00-00-0A", "echo", 3000), "3 ms", ""},
  };
  for (const Case& c : cases) {
    const GridRow row = RowView(0, c.record);
    EXPECT_EQ(row.Ping, c.ping) << c.tip;
    EXPECT_EQ(row.Reason, c.tip) << c.ping;
    // Only the shown text "Dead" is coloured Dead; hosts found by ARP or TCP are Alive.
    EXPECT_EQ(row.Colour, std::string(c.ping) == "Dead" ? RowColour::Dead : RowColour::Alive) << c.tip;
  }
}

// The addresses of a table's rows in the order a sort gives.
std::vector<std::string> SortedAddresses(const ScanTable& table, GridSort sort) {
  std::vector<std::int32_t> rows;
  // Feeds every index except the closing empty row; SortRowIndices returns row indices, which are
  // turned back into addresses here.
  for (std::size_t i = 0; i + 1 < table.size(); ++i) rows.push_back(static_cast<std::int32_t>(i));
  std::vector<std::string> out;
  for (std::int32_t row : SortRowIndices(table, rows, sort)) out.push_back(table[static_cast<std::size_t>(row)].Address);
  return out;
}

TEST(ScanGrid, SortKeys) {
  ScanTable table = {
      {"10.77.1.10", "12", "beta", "00-AA-00-00-00-01", "64"},
      {"10.77.1.9", "Dead", "", "", ""},
      {"10.77.2.1", "", "", "", ""},
      {"10.77.1.100", "3", "Alpha", "00-0A-00-00-00-01", "128"},
      {"9.1.1.1", std::string(LostPingTime), "", "", ""},
      {"10.77.1.11", "100", "alpha2", "", "255"},
      {"10.77.1.12", "Dead", "", "", ""},
      {},
  };
  struct Case { GridSort sort; std::vector<std::string> order; };
  const Case cases[] = {
      {{GridColumn::Address, false},
       {"9.1.1.1", "10.77.1.9", "10.77.1.10", "10.77.1.11", "10.77.1.12", "10.77.1.100", "10.77.2.1"}},
      {{GridColumn::Address, true},
       {"10.77.2.1", "10.77.1.100", "10.77.1.12", "10.77.1.11", "10.77.1.10", "10.77.1.9", "9.1.1.1"}},
      // Numbers, then "Dead" (in scan order), "Lost", the rows still waiting.
      {{GridColumn::Ping, false},
       {"10.77.1.100", "10.77.1.10", "10.77.1.11", "10.77.1.9", "10.77.1.12", "9.1.1.1", "10.77.2.1"}},
      {{GridColumn::Ping, true},
       {"10.77.1.11", "10.77.1.10", "10.77.1.100", "10.77.1.9", "10.77.1.12", "9.1.1.1", "10.77.2.1"}},
      {{GridColumn::Host, false},
       {"10.77.1.100", "10.77.1.11", "10.77.1.10", "10.77.1.9", "10.77.2.1", "9.1.1.1", "10.77.1.12"}},
      {{GridColumn::Mac, false},
       {"10.77.1.100", "10.77.1.10", "10.77.1.9", "10.77.2.1", "9.1.1.1", "10.77.1.11", "10.77.1.12"}},
      {{GridColumn::Ttl, true},
       {"10.77.1.11", "10.77.1.100", "10.77.1.10", "10.77.1.9", "10.77.2.1", "9.1.1.1", "10.77.1.12"}},
      {{GridColumn::No, false},
       {"10.77.1.10", "10.77.1.9", "10.77.2.1", "10.77.1.100", "9.1.1.1", "10.77.1.11", "10.77.1.12"}},
      {{GridColumn::No, true},
       {"10.77.1.12", "10.77.1.11", "9.1.1.1", "10.77.1.100", "10.77.2.1", "10.77.1.9", "10.77.1.10"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SortedAddresses(table, c.sort), c.order)
        << static_cast<int>(c.sort.Column) << (c.sort.Descending ? " descending" : " ascending");

  // An index map (a filter's rows) is ordered as given; indices outside the table sort last.
  const std::vector<std::int32_t> kept = {5, 3, 99, 0};
  // Rows 3, 0 and 5 come out by their times 3, 12 and 100, and 99, beyond the table, comes after
  // them.
  EXPECT_EQ(SortRowIndices(table, kept, {GridColumn::Ping, false}), (std::vector<std::int32_t>{3, 0, 5, 99}));
}

TEST(ScanProgress, EstimateAndTexts) {
  struct Case { std::int64_t done, total, elapsedMs, left; };
  // The estimate is (total - done) * elapsed / done, rounded up: 7 left at 1000 / 3 ms each is
  // about 2333 ms, which gives 3 s. The value -1 means no estimate, as with nothing done or 10
  // done in only 500 ms.
  const Case cases[] = {{0, 100, 5000, -1}, {10, 100, 500, -1}, {25, 100, 5000, 15},
                        {1, 4096, 1000, 4095}, {100, 100, 9000, 0}, {3, 10, 1000, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(SecondsLeftEstimate(c.done, c.total, c.elapsedMs), c.left) << c.done << "/" << c.total;
  // -1 drops the estimate. 125 s reads as "2 min 5 s", hours drop the seconds, and an estimate
  // past 99 h is left out.
  EXPECT_EQ(ScanProgressText(0, 4096, -1), "0 / 4096");
  EXPECT_EQ(ScanProgressText(1234, 4096, 40), "1234 / 4096  -  about 40 s left");
  EXPECT_EQ(ScanProgressText(1, 4096, 125), "1 / 4096  -  about 2 min 5 s left");
  EXPECT_EQ(ScanProgressText(1, 32768, 4 * 3600), "1 / 32768  -  about 4 h 0 min left");
  EXPECT_EQ(ScanProgressText(1, 32768, 120 * 3600), "1 / 32768") << "no estimate beyond 99 h";
  EXPECT_EQ(ScanStoppedCaption(12, 90), "Scan stopped:   12  Second   -   90 addresses not scanned");
  // One address takes the singular word.
  EXPECT_EQ(ScanStoppedCaption(3, 1), "Scan stopped:   3  Second   -   1 address not scanned");
  // Four records, the last being the closing empty row: one of the three address rows is answered,
  // so two remain.
  ScanTable table(4);
  table[1].Answered = true;
  EXPECT_EQ(UnansweredRows(table), 2) << "the last, empty row is no address";
}

TEST(Colours, ReadableTextColourKeepsTheDesignWhereItReads) {
  struct Case { std::uint32_t preferred, background; bool kept; };
  const Case cases[] = {
      {0x000000, 0xC0FFFF, true},  {0x000000, 0xFFC0FF, true}, {0x000000, 0xFFFFC0, true},
      {0x000000, 0x80FF80, true},  {0x0000FF, 0xC4D1DF, true}, {0x404040, 0xEFEFEF, true},
      {0xFF0000, 0xC4D1DF, false}, {0x404040, 0x353535, false}, {0x00C000, 0x202830, true},
      {0x00FFFF, 0x202830, true},  {0xFFFF00, 0x202830, true}, {0x000000, 0x000000, false},
  };
  for (const auto& c : cases) {
    // ReadableTextColour keeps the preferred colour when it reaches TextContrastAA on the
    // background and otherwise gives one that does. The test checks both the contrast of the
    // result and whether the preferred colour was kept.
    const std::uint32_t chosen = ReadableTextColour(c.preferred, c.background);
    EXPECT_GE(ContrastRatio(chosen, c.background), TextContrastAA) << std::hex << c.preferred << " on " << c.background;
    EXPECT_EQ(chosen == c.preferred, c.kept) << std::hex << c.preferred << " on " << c.background;
  }
  // A dark grey on a dark ground turns light, not black.
  EXPECT_GT(RelativeLuminance(ReadableTextColour(0x404040, 0x353535)), RelativeLuminance(0x404040));
}

TEST(ScanGrid, RowAddressOutsideTheTableIsEmpty) {
  const ScanTable table = NumberedTable(3);
  EXPECT_EQ(RowAddress(table, 2), "10.0.0.2");
  // Index 3 is the closing empty row; beyond it, below 0, or in an empty table, the result is
  // empty as well.
  EXPECT_EQ(RowAddress(table, 3), "");
  EXPECT_EQ(RowAddress(table, 4), "");
  EXPECT_EQ(RowAddress(table, -1), "");
  EXPECT_EQ(RowAddress(ScanTable{}, 0), "");
}

// ---------------------------------------------------------------------------------------
// Filters

TEST(ScanFilters, KeepRepliesSilencesOrEverything) {
  // 254 rows: replies at 5, 100 and 200, no report yet at 7 and 8, "Dead" elsewhere.
  ScanTable snapshot(255);
  for (int i = 0; i < 254; ++i) {
    auto& row = snapshot[static_cast<std::size_t>(i)];
    row.Address = "10.77.1." + std::to_string(i + 1);
    row.PingTime = "Dead";
  }
  // Addresses are index + 1, so the replies at indices 5, 100 and 200 hold .6, .101 and .201.
  for (int i : {5, 100, 200}) {
    snapshot[static_cast<std::size_t>(i)].PingTime = std::to_string(i % 9 + 1);
    snapshot[static_cast<std::size_t>(i)].Ttl = "64";
  }
  snapshot[7].PingTime = "";
  snapshot[8].PingTime = "";

  // Active keeps the rows with a time, in table order, and closes with one empty record, so
  // Table.size() is Kept + 1.
  const FilteredTable active = FilterSnapshot(snapshot, ScanFilter::Active);
  ASSERT_EQ(active.Kept, 3);
  ASSERT_EQ(active.Table.size(), 4u);
  EXPECT_EQ(active.Table[0].Address, "10.77.1.6");
  EXPECT_EQ(active.Table[1].Address, "10.77.1.101");
  EXPECT_EQ(active.Table[2].Address, "10.77.1.201");
  EXPECT_EQ(Flat(active.Table[3]), Flat(ScanRecord{})) << "one empty row closes the table";

  const FilteredTable inactive = FilterSnapshot(snapshot, ScanFilter::Inactive);
  // 249 = 254 - 3 replies - 2 blank rows: Inactive keeps exactly the Dead rows.
  EXPECT_EQ(inactive.Kept, 249);
  std::set<std::string> addresses;
  for (int i = 0; i < inactive.Kept; ++i) {
    EXPECT_EQ(inactive.Table[static_cast<std::size_t>(i)].PingTime, "Dead");
    addresses.insert(inactive.Table[static_cast<std::size_t>(i)].Address);
  }
  EXPECT_FALSE(addresses.count("10.77.1.8")) << "a row without a report is in neither";
  EXPECT_FALSE(addresses.count("10.77.1.9"));

  // All copies the snapshot unchanged, closing row included.
  const FilteredTable all = FilterSnapshot(snapshot, ScanFilter::All);
  EXPECT_EQ(all.Kept, 254);
  EXPECT_EQ(Flat(all.Table), Flat(snapshot));
}

TEST(ScanFilters, ComparisonsAreExact) {
  ScanTable snapshot(5);
  snapshot[0].PingTime = "dead";
  snapshot[1].PingTime = " Dead";
  snapshot[2].PingTime = "Dead";
  snapshot[3].PingTime = " ";
  // Only the exact text "Dead" is inactive. Active takes every other non-empty ping, " " included,
  // while the fifth, closing row is in neither. RowView, by contrast, colours " Dead" as dead.
  EXPECT_EQ(FilterSnapshot(snapshot, ScanFilter::Active).Kept, 3);  // "dead", " Dead", " "
  EXPECT_EQ(FilterSnapshot(snapshot, ScanFilter::Inactive).Kept, 1);
}

TEST(ScanFilters, NothingKept) {
  ScanTable snapshot(3);
  snapshot[0].PingTime = "Dead";
  snapshot[1].PingTime = "Dead";
  const FilteredTable active = FilterSnapshot(snapshot, ScanFilter::Active);
  EXPECT_EQ(active.Kept, 0);
  // With nothing kept the result is only the closing empty record.
  EXPECT_EQ(Flat(active.Table), Flat(ScanTable(1)));
}

// ---------------------------------------------------------------------------------------
// Options

TEST(ScanOptionsText, LeadingNumberTable) {
  struct Case { std::string text; double value; };
  const Case cases[] = {
      {"", 0},          {"abc", 0},        {"12.5ms", 12.5},   {"  \t 7", 7},   {"\n7", 0},
      {"+7", 7},        {"-20", -20},      {" -2.5", -2.5},    {"- 5", 0},       {"+-5", 0},
      {"--5", 0},       {".5", 0.5},       {"5.", 5},          {".", 0},         {"1.5.3", 1.5},
      {"1e5", 1},       {"0x10", 0},       {"007", 7},         {"0.25", 0.25},   {"inf", 0},
      {"nan", 0},       {"1,5", 1},        {std::string("4\0" "2", 3), 4},
      {"3.49999999999999999", 3.4999999999999996},
      // Digits stop counting once the value passes 1e15, so it stays finite however
      // long the text; the fraction still counts.
      {"1000000000000000", 1e15},          {"10000000000000000000", 1e15},
      {"-99999999999999999999", -1e16},    {"1" + std::string(400, '0'), 1e15},
      {"1" + std::string(400, '0') + ".5", 1e15 + 0.5},
  };
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << "[" << c.text << "]";
}

TEST(ScanOptionsText, SpeedAndThreadRate) {
  struct Case { const char* text; int scanDelay; };
  // The delay is 100 minus the speed, clamped to 0..100, with halves going to an even number: 12.5
  // gives 88 and 13.5 gives 86. Text that reads as 0, such as "abc" or "", gives the full 100.
  const Case speeds[] = {
      {"100", 0},  {"0", 100},  {"90", 10},  {"12.5", 88},  {"13.5", 86}, {"50.51", 49},
      {"150", 0},  {"-20", 100}, {"abc", 100}, {"", 100},    {" 50ms", 50}, {"+7", 93},
      {"99999999999999999999999", 0}, {"-99999999999999999999", 100}, {"0.5", 100}, {"99.5", 0},
  };
  for (const auto& c : speeds) EXPECT_EQ(ScanDelayFromSpeedText(c.text), c.scanDelay) << "[" << c.text << "]";

  struct Rate { const char* text; int rate; };
  // The rate is clamped to 0..1000, and halves go to an even number, so 1.5 and 2.5 both give 2.
  const Rate rates[] = {{"350", 350}, {"0", 0}, {"1000", 1000}, {"2000", 1000}, {"-5", 0},
                        {"0.5", 0},   {"1.5", 2}, {"2.5", 2},   {"x", 0},       {"12x", 12}};
  for (const auto& c : rates) EXPECT_EQ(ThreadRateFromText(c.text), c.rate) << "[" << c.text << "]";

  // ScanSpeedText turns a delay back into the speed text, 100 - delay: 10 gives "90", and the
  // round trips of "100" and "0" come back unchanged.
  EXPECT_EQ(ScanSpeedText(10), "90");
  EXPECT_EQ(ScanSpeedText(ScanDelayFromSpeedText("100")), "100");
  EXPECT_EQ(ScanSpeedText(ScanDelayFromSpeedText("0")), "0");
  // Each value here, from -32768 up to 32767, comes back inside 0..100, and an in-range 10 stays
  // 10.
  for (int delay : {-32768, -50, -1, 0, 10, 100, 101, 32767}) {
    EXPECT_GE(BoundedScanDelay(delay), 0) << delay;
    EXPECT_LE(BoundedScanDelay(delay), 100) << delay;
  }
  EXPECT_EQ(BoundedScanDelay(10), 10);
}

TEST(ScanOptionsText, HalvesRoundToEven) {
  struct Case { double value; int rounded; };
  // Ties go to the even neighbour for both signs, other values to the nearest; 1e300 saturates at
  // 2147483647.
  const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2},
                        {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {7, 7}, {1e300, 2147483647}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
}

// ---------------------------------------------------------------------------------------
// Text export

TEST(ScanExport, LinesOfTheSnapshot) {
  // Three scanned rows plus the closing empty one; the header comes first, and rows are numbered
  // from 1.
  ScanTable snapshot(4);
  snapshot[0] = {"10.0.0.1", "4", "host1", "00-0C-29-4F-8E-35", "128"};
  snapshot[1] = {"10.0.0.2", "Dead", "", "", ""};
  snapshot[2] = {"10.0.0.3", "Dead", "", "", ""};
  EXPECT_EQ(TextExportLines(snapshot), (std::vector<std::string>{
                                           "No,IP,Ping,Host Name,MAC Address,TTL",
                                           "1,10.0.0.1,4,host1,00-0C-29-4F-8E-35,128",
                                           "2,10.0.0.2,Dead,,,",
                                           "3,10.0.0.3,Dead,,,",
                                       }));
  // A table holding only the closing row, or nothing, exports no lines, not even the header.
  EXPECT_TRUE(TextExportLines(ScanTable(1)).empty()) << "no completed scan: nothing to export";
  EXPECT_TRUE(TextExportLines(ScanTable{}).empty());
  // The number is used as given, and empty fields stay empty with no quotes.
  EXPECT_EQ(TextExportLine(4, {"10.0.0.4", "", "", "", ""}), "4,10.0.0.4,,,,");
}

}  // namespace
}  // namespace korvane
