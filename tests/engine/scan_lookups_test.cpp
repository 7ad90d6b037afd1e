// The MAC lookups at the end of a scan: the flow over a fake neighbour table, and one
// run against this machine's own neighbour table and interfaces.
#include "scanner/engine/scan_lookups.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QTime>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "core/address_range.h"
#include "core/mac_lookup.h"
#include "platform/net/local_mac.h"
#include "platform/net/resolver.h"

namespace korvane {
namespace {

// An IPv4 entry of the kernel's table; `mac` as "aa:bb:..." ("" for none).
Neighbour Entry(const std::string& address, const std::string& mac, NeighbourState state, int ifindex = 2) {
  Neighbour n;
  n.Address = ParseDottedV4(address).value();
  n.InterfaceIndex = ifindex;
  n.InterfaceName = "eth" + std::to_string(ifindex);
  n.State = state;
  for (std::size_t at = 0; at + 1 < mac.size(); at += 3)
    n.LinkAddress.push_back(static_cast<std::uint8_t>(std::stoul(mac.substr(at, 2), nullptr, 16)));
  return n;
}

ScanTable Table(const std::vector<std::pair<std::string, std::string>>& rows) {
  ScanTable table;
  for (const auto& [address, mac] : rows) table.push_back({address, "1", "", mac, "64"});
  table.emplace_back();  // the trailing empty row
  return table;
}

std::string MacOf(const ScanTable& table, const std::string& address) {
  for (const ScanRecord& r : table)
    if (r.Address == address) return r.MacAddress;
  return "(no row)";
}

// A lookup run with fakes: the neighbour table is `neighbours` (a failure when it holds
// none), the local address and its MAC are what the test says, the clock reads
// `nowSecond`.
struct Harness {
  std::optional<std::vector<Neighbour>> neighbours;
  std::function<void()> duringRead;  // runs inside the read, as events could
  int reads = 0;
  ScanTable table;
  std::string localAddress = "192.168.1.10";
  std::optional<std::string> localMac = std::string("00-0C-29-4F-8E-35");
  std::int32_t nowSecond = 36042;
  bool superseded = false;
  std::function<void()> onRender;
  std::vector<std::string> events;  // "status:<text>", "grid", "localmac:<address>"
  std::vector<ScanTable> tablesAtRender;

  std::unique_ptr<ScanLookups> Make() {
    ScanLookupHooks hooks;
    hooks.Done = [this](std::int32_t seconds) { events.push_back("status:" + ScanFinishedCaption(seconds)); };
    hooks.RowsChanged = [this] {
      events.push_back("grid");
      tablesAtRender.push_back(table);
      if (onRender) onRender();
    };
    hooks.Superseded = [this] { return superseded; };
    ScanLookupConfig config;
    config.ReadNeighbours = [this]() -> Result<std::vector<Neighbour>> {
      ++reads;
      if (duringRead) duringRead();
      if (!neighbours) return Fail("cannot open a netlink socket: Permission denied");
      return *neighbours;
    };
    config.LocalHostAddress = [this] { return localAddress; };
    config.LocalMac = [this](const std::string& address) {
      events.push_back("localmac:" + address);
      return localMac;
    };
    config.SecondOfDay = [this] { return nowSecond; };
    return std::make_unique<ScanLookups>(table, std::move(hooks), std::move(config));
  }

  void Run(std::int32_t startSecond = 36000) { Make()->StartArpLookup(startSecond); }
};

const std::vector<Neighbour> kNeighbours = {
    Entry("192.168.1.1", "00:14:bf:3a:2c:11", NeighbourState::Reachable),
    Entry("192.168.1.7", "00:14:bf:3a:2c:17", NeighbourState::Stale),
    Entry("192.168.1.9", "", NeighbourState::Incomplete),
    Entry("192.168.1.5", "00:14:bf:3a:2c:15", NeighbourState::Failed),
    Entry("10.0.0.15", "02:00:00:00:00:0f", NeighbourState::Reachable, 3),
};

TEST(ScanLookupsFlow, FillsMissingMacsThenTheLocalOneThenTheCaption) {
  Harness h;
  h.neighbours = kNeighbours;
  h.table = Table({{"192.168.1.1", ""},
                   {"192.168.1.7", "00-1A-2B-3C-4D-5E"},  // from its worker: kept
                   {"192.168.1.9", ""},
                   {"192.168.1.5", ""},
                   {"10.0.0.1", ""},                       // only 10.0.0.15 is listed
                   {"10.0.0.15", ""},
                   {"192.168.1.10", ""}});                 // this machine
  h.Run();

  EXPECT_EQ(h.reads, 1);
  const std::map<std::string, std::string> expected = {
      {"192.168.1.1", "00-14-BF-3A-2C-11"}, {"192.168.1.7", "00-1A-2B-3C-4D-5E"},
      {"192.168.1.9", ""},  {"192.168.1.5", ""}, {"10.0.0.1", ""},
      {"10.0.0.15", "02-00-00-00-00-0F"},   {"192.168.1.10", "00-0C-29-4F-8E-35"}};
  for (const auto& [address, mac] : expected) EXPECT_EQ(MacOf(h.table, address), mac) << address;
  EXPECT_EQ(h.table.back().MacAddress, "");

  // A redraw with the table's MACs, another with the local one, then the caption
  // (42 s after the start).
  EXPECT_EQ(h.events, (std::vector<std::string>{"grid", "localmac:192.168.1.10", "grid",
                                                "status:Scanning finished:   42  Second    "}));
  ASSERT_EQ(h.tablesAtRender.size(), 2u);
  EXPECT_EQ(MacOf(h.tablesAtRender[0], "192.168.1.1"), "00-14-BF-3A-2C-11");
  EXPECT_EQ(MacOf(h.tablesAtRender[1], "192.168.1.10"), "00-0C-29-4F-8E-35");
}

// Which entries give a row its MAC: those "ip -4 neigh show" lists with an address.
TEST(ScanLookupsFlow, EntriesThatFillARow) {
  Neighbour v6 = Entry("10.1.0.20", "02:00:00:00:00:20", NeighbourState::Reachable);
  v6.Address = ParseIpv6("::ffff:10.1.0.20").value();  // names 10.1.0.20, but it is no IPv4 entry
  struct Case {
    const char* name;
    std::vector<Neighbour> entries;
    std::string mac;  // of row 10.1.0.20 afterwards
  };
  const std::string mac = "02:00:00:00:00:20";
  const Case cases[] = {
      {"reachable", {Entry("10.1.0.20", mac, NeighbourState::Reachable)}, "02-00-00-00-00-20"},
      {"stale", {Entry("10.1.0.20", mac, NeighbourState::Stale)}, "02-00-00-00-00-20"},
      {"delay", {Entry("10.1.0.20", mac, NeighbourState::Delay)}, "02-00-00-00-00-20"},
      {"probe", {Entry("10.1.0.20", mac, NeighbourState::Probe)}, "02-00-00-00-00-20"},
      {"permanent", {Entry("10.1.0.20", mac, NeighbourState::Permanent)}, "02-00-00-00-00-20"},
      {"failed, with the address it once had", {Entry("10.1.0.20", mac, NeighbourState::Failed)}, ""},
      {"incomplete", {Entry("10.1.0.20", "", NeighbourState::Incomplete)}, ""},
      {"no-arp (not listed by ip)", {Entry("10.1.0.20", mac, NeighbourState::NoArp)}, ""},
      {"no state (not listed by ip)", {Entry("10.1.0.20", mac, NeighbourState::None)}, ""},
      {"no link-layer address", {Entry("10.1.0.20", "", NeighbourState::Reachable)}, ""},
      {"a four-byte address (a tunnel)", {Entry("10.1.0.20", "0a:00:00:11", NeighbourState::Permanent)}, ""},
      {"an eight-byte address", {Entry("10.1.0.20", "02:00:00:00:00:00:00:20", NeighbourState::Stale)}, ""},
      {"six zero bytes, as ip lists them", {Entry("10.1.0.20", "00:00:00:00:00:00", NeighbourState::Stale)},
       "00-00-00-00-00-00"},
      {"an IPv6 entry", {v6}, ""},
      {"another address", {Entry("10.1.0.2", mac, NeighbourState::Reachable)}, ""},
      {"on two interfaces: the first",
       {Entry("10.1.0.20", mac, NeighbourState::Stale, 2),
        Entry("10.1.0.20", "02:00:00:00:00:99", NeighbourState::Stale, 3)},
       "02-00-00-00-00-20"},
      {"a failed entry, then a usable one",
       {Entry("10.1.0.20", "02:00:00:00:00:99", NeighbourState::Failed, 2),
        Entry("10.1.0.20", mac, NeighbourState::Stale, 3)},
       "02-00-00-00-00-20"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.neighbours = c.entries;
    h.table = Table({{"10.1.0.20", ""}});
    h.Run();
    EXPECT_EQ(MacOf(h.table, "10.1.0.20"), c.mac) << c.name;
    EXPECT_EQ(h.events, std::vector<std::string>{"grid"}) << c.name;
  }
}

TEST(ScanLookupsFlow, CaptionOutlivesTheRedrawsCompletionMark) {
  // The scanner's redraw writes "OK" into the status line once every address reported.
  ScanTable table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  std::string statusLine;
  ScanLookupHooks hooks;
  hooks.Done = [&](std::int32_t seconds) { statusLine = ScanFinishedCaption(seconds); };
  hooks.RowsChanged = [&] { statusLine = "OK"; };
  ScanLookupConfig config;
  config.ReadNeighbours = [] { return Result<std::vector<Neighbour>>(kNeighbours); };
  config.LocalHostAddress = [] { return std::string("192.168.1.10"); };
  config.LocalMac = [](const std::string&) { return std::optional<std::string>("00-0C-29-4F-8E-35"); };
  config.SecondOfDay = [] { return 42; };
  ScanLookups lookups(table, hooks, config);
  lookups.StartArpLookup(0);
  EXPECT_EQ(statusLine, "Scanning finished:   42  Second    ");
}

TEST(ScanLookupsFlow, LocalRowCases) {
  const std::string caption = "status:Scanning finished:   42  Second    ";
  const std::string asked = "localmac:192.168.1.10";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> rows;
    std::optional<std::string> localMac;
    std::vector<std::string> events;
    std::string localRowMac;  // afterwards; "(no row)" when the scan has none
  };
  const Case cases[] = {
      {"no local row", {{"192.168.1.1", ""}}, "00-0C-29-4F-8E-35", {"grid"}, "(no row)"},
      {"local row with a worker MAC", {{"192.168.1.10", "00-11-22-33-44-55"}}, "00-0C-29-4F-8E-35",
       {"grid"}, "00-11-22-33-44-55"},
      {"no interface holds the address", {{"192.168.1.10", ""}}, std::nullopt, {"grid", asked}, ""},
      {"interface without a MAC", {{"192.168.1.10", ""}}, std::string(), {"grid", asked, "grid", caption}, ""},
      {"first of two local rows", {{"192.168.1.10", ""}, {"192.168.1.10", ""}}, "00-0C-29-4F-8E-35",
       {"grid", asked, "grid", caption}, "00-0C-29-4F-8E-35"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.neighbours = kNeighbours;
    h.table = Table(c.rows);
    h.localMac = c.localMac;
    h.Run();
    EXPECT_EQ(h.events, c.events) << c.name;
    EXPECT_EQ(MacOf(h.table, "192.168.1.10"), c.localRowMac) << c.name;
  }
  // Of two rows of the local address only the first is filled.
  Harness h;
  h.neighbours = kNeighbours;
  h.table = Table({{"192.168.1.10", ""}, {"192.168.1.10", ""}});
  h.Run();
  EXPECT_EQ(h.table[0].MacAddress, "00-0C-29-4F-8E-35");
  EXPECT_EQ(h.table[1].MacAddress, "");
}

TEST(ScanLookupsFlow, ScanOverMidnightShowsTheTrueElapsedTime) {
  Harness h;
  h.neighbours = kNeighbours;
  h.table = Table({{"192.168.1.10", ""}});
  h.nowSecond = 30;   // 00:00:30
  h.Run(86390);       // started 23:59:50
  EXPECT_EQ(h.events.back(), "status:Scanning finished:   40  Second    ");
}

TEST(ScanLookupsFlow, FillsEveryRowOfTheLargestScan) {
  const auto address = [](int i) {
    return "10." + std::to_string(i >> 16) + "." + std::to_string((i >> 8) & 0xFF) + "." + std::to_string(i & 0xFF);
  };
  const auto mac = [](int i, char sep) {
    char text[32];
    std::snprintf(text, sizeof text, "02%c4b%c%02x%c%02x%c%02x%c%02x", sep, sep, (i >> 24) & 0xFF, sep,
                  (i >> 16) & 0xFF, sep, (i >> 8) & 0xFF, sep, i & 0xFF);
    return std::string(text);
  };
  constexpr int kRows = 32768;  // the most addresses of one scan
  Harness h;
  h.neighbours.emplace();
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < kRows; ++i) {
    const NeighbourState state = i % 2 ? NeighbourState::Stale : NeighbourState::Reachable;
    h.neighbours->push_back(Entry(address(i), mac(i, ':'), state));
    rows.emplace_back(address(i), "");
  }
  h.table = Table(rows);
  h.Run();
  int wrong = 0;
  for (int i = 0; i < kRows; ++i)
    if (h.table[static_cast<std::size_t>(i)].MacAddress != UpperAscii(mac(i, '-')) && ++wrong <= 5)
      ADD_FAILURE() << "row " << i << " " << h.table[static_cast<std::size_t>(i)].MacAddress;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(h.events.back(), "grid");
}

TEST(ScanLookupsFlow, TableThatCannotBeReadChangesNothing) {
  Harness h;  // no table: the read fails
  h.table = Table({{"192.168.1.1", "00-11-22-33-44-55"}, {"192.168.1.2", ""}, {"192.168.1.10", ""}});
  const ScanTable before = h.table;
  h.Run();
  EXPECT_EQ(h.reads, 1);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(h.table[i].MacAddress, before[i].MacAddress) << i;
  EXPECT_TRUE(h.events.empty());  // no redraw, no local MAC, no caption
}

TEST(ScanLookupsFlow, NewerScanLeavesItsRowsAndStatusAlone) {
  Harness h;
  h.neighbours = kNeighbours;
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  // The user starts another scan while the table is being read.
  h.duringRead = [&h] { h.superseded = true; };
  h.Run();
  EXPECT_EQ(MacOf(h.table, "192.168.1.1"), "");
  EXPECT_EQ(MacOf(h.table, "192.168.1.10"), "");
  EXPECT_TRUE(h.events.empty());
}

TEST(ScanLookupsFlow, DeletedDuringTheReadStopsCleanly) {
  Harness h;
  h.neighbours = kNeighbours;
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  std::unique_ptr<ScanLookups> lookups = h.Make();
  h.duringRead = [&lookups] { lookups.reset(); };  // the window closes meanwhile
  lookups->StartArpLookup(36000);  // returns without touching the deleted object
  EXPECT_EQ(lookups, nullptr);
  EXPECT_EQ(MacOf(h.table, "192.168.1.1"), "");
  EXPECT_TRUE(h.events.empty());
}

TEST(ScanLookupsFlow, RunStartedFromARedrawEndsTheEarlierOne) {
  // A later completion's lookups run from within the first redraw (events ran there):
  // they finish the flow, and the earlier run shows no caption of its own after them.
  Harness h;
  h.neighbours = kNeighbours;
  h.localMac = std::string();  // an interface without a MAC: the local row stays empty
  h.table = Table({{"192.168.1.1", ""}, {"192.168.1.10", ""}});
  std::unique_ptr<ScanLookups> lookups = h.Make();
  bool nested = false;
  h.onRender = [&] {
    if (nested) return;
    nested = true;
    lookups->StartArpLookup(36040);
  };
  lookups->StartArpLookup(36000);
  EXPECT_EQ(h.reads, 2);
  EXPECT_EQ(h.events, (std::vector<std::string>{"grid", "grid", "localmac:192.168.1.10", "grid",
                                                "status:Scanning finished:   2  Second    "}));
  EXPECT_EQ(MacOf(h.table, "192.168.1.1"), "00-14-BF-3A-2C-11");
}

// ---------------------------------------------------------------------------------------
// This machine: its own neighbour table (read only, nothing is probed) and interfaces.

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(LocalInterface, HolderOfAnAddressAndItsHardwareAddress) {
  const auto loopback = InterfaceHoldingAddress("127.0.0.1");
  ASSERT_TRUE(loopback);
  EXPECT_EQ(loopback->Name, "lo");
  EXPECT_EQ(MacFromHardwareAddress(loopback->HardwareAddress), "");
  EXPECT_FALSE(InterfaceHoldingAddress("127.0.0.2"));  // in 127/8, but held by nobody
  EXPECT_FALSE(InterfaceHoldingAddress("not an address"));
  EXPECT_FALSE(InterfaceHoldingAddress(""));

  const std::string local = LocalIPv4Address().ToString();
  const auto holder = InterfaceHoldingAddress(local);
  ASSERT_TRUE(holder) << local;
  // The kernel's own text for the interface's address, read another way.
  const std::string sysfs = ReadFirstLine("/sys/class/net/" + holder->Name + "/address");
  std::string bytes;
  for (std::uint8_t b : holder->HardwareAddress) {
    char pair[4];
    std::snprintf(pair, sizeof pair, bytes.empty() ? "%02X" : "-%02X", b);
    bytes += pair;
  }
  EXPECT_EQ(bytes, MacFromColonText(sysfs)) << holder->Name;
  const std::string expected = sysfs == "00:00:00:00:00:00" ? std::string() : MacFromColonText(sysfs);
  EXPECT_EQ(SystemLocalMac(local), expected);
}

TEST(ScanLookupsSystem, RunsAgainstThisMachine) {
  // Complete entries of the kernel's ARP table, read from /proc (not through ip).
  std::map<std::string, std::string> kernel;
  std::ifstream arp("/proc/net/arp");
  std::string line;
  std::getline(arp, line);  // column titles
  while (std::getline(arp, line)) {
    std::istringstream words(line);
    std::string address, type, flags, hw;
    words >> address >> type >> flags >> hw;
    if (std::stoul(flags, nullptr, 16) & 0x2) kernel[address] = MacFromColonText(hw);
  }
  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [address, mac] : kernel) rows.emplace_back(address, "");
  rows.emplace_back("127.0.0.2", "");                    // never a neighbour
  rows.emplace_back("127.0.0.3", "00-11-22-33-44-55");   // a worker's MAC
  const std::string local = LocalIPv4Address().ToString();
  rows.emplace_back(local, "");

  Harness h;
  h.table = Table(rows);
  ScanLookupHooks hooks;
  hooks.Done = [&](std::int32_t seconds) { h.events.push_back("status:" + ScanFinishedCaption(seconds)); };
  hooks.RowsChanged = [&] { h.events.push_back("grid"); };
  ScanLookups lookups(h.table, hooks);  // the system's runner, clock and interfaces
  lookups.StartArpLookup(QTime::currentTime().msecsSinceStartOfDay() / 1000);

  ASSERT_EQ(h.events.size(), 3u) << "the neighbour table could not be read";
  EXPECT_EQ(h.events[0], "grid");
  EXPECT_EQ(h.events[1], "grid");
  EXPECT_EQ(h.events[2].rfind("status:Scanning finished:   ", 0), 0u) << h.events[2];
  EXPECT_EQ(MacOf(h.table, "127.0.0.2"), "");
  EXPECT_EQ(MacOf(h.table, "127.0.0.3"), "00-11-22-33-44-55");
  EXPECT_EQ(MacOf(h.table, local), SystemLocalMac(local).value_or("?"));
  // An entry can age out between the two reads; one that was read must agree.
  for (const auto& [address, mac] : kernel) {
    const std::string got = MacOf(h.table, address);
    if (!got.empty()) {
      EXPECT_EQ(got, mac) << address;
    }
  }
}

}  // namespace
}  // namespace korvane
