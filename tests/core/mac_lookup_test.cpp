// Reading MACs out of command output: the Windows "arp -a" and "nbtstat -a" layouts with
// their fixed offsets, the Linux "ip -4 neigh show" layout, and the finished caption.
#include "core/mac_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {
namespace {

// The head of a Windows "arp -a" listing: the interface line and the column titles.
// The interface's own address stands in the first 59 characters, followed by four
// spaces and a hyphenated text, so a search from the start would take it for a MAC.
const std::string kArpHead =
    "\r\nInterface: 192.168.1.10    --- 0x-b-c-d-e-f\r\n"
    "  Internet Address      Physical Address      Type\r\n";

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// A line of the listing: two spaces, the address, eleven spaces, the MAC,
// five spaces and "dynamic".
std::string ArpLine(const std::string& address, const std::string& mac, std::size_t gap = 11) {
  return "  " + address + Spaces(gap) + mac + Spaces(5) + "dynamic\r\n";
}

TEST(ArpOutputWindows, ReadsTheMacOfEachAddress) {
  const std::string output = kArpHead + ArpLine("192.168.1.1", "00-14-bf-3a-2c-11") +
                             ArpLine("10.0.0.15", "00-14-bf-3a-2c-15", 13) +
                             ArpLine("10.0.0.1", "ff-ff-ff-ff-ff-ff", 14) +
                             "  192.168.1.20" + Spaces(10) + "00:14:bf:3a:2c:20     dynamic\r\n" +
                             "  192.168.1.30" + Spaces(30) + "00-14-bf-3a-2c-30     dynamic\r\n";
  ASSERT_LT(output.find("192.168.1.10    "), ArpSearchStart);
  struct Case { const char* address; const char* mac; };
  const Case cases[] = {
      {"192.168.1.1", "00-14-BF-3A-2C-11"},   // in upper case
      {"10.0.0.15", "00-14-BF-3A-2C-15"},
      {"10.0.0.1", "FF-FF-FF-FF-FF-FF"},      // its own line, not 10.0.0.15's
      {"192.168.1.10", ""},                   // only in the interface line
      {"192.168.1.20", ""},                   // no five hyphens in the 27 characters
      {"192.168.1.30", ""},                   // the MAC lies beyond the 27 characters
      {"192.168.1.2", ""},                    // not listed
      {"192.168.1", ""},                      // a prefix of listed addresses, no 4 spaces after
  };
  for (const auto& c : cases) EXPECT_EQ(FindMacInArpOutput(output, c.address), c.mac) << c.address;
}

TEST(ArpOutputWindows, AddressThatIsAPrefixOfAnotherFindsOnlyItsOwnLine) {
  const std::string onlyLonger = kArpHead + ArpLine("10.0.0.15", "00-14-bf-3a-2c-15");
  EXPECT_EQ(FindMacInArpOutput(onlyLonger, "10.0.0.1"), "");
  EXPECT_EQ(FindMacInArpOutput(onlyLonger, "10.0.0.15"), "00-14-BF-3A-2C-15");
}

TEST(ArpOutputWindows, SearchStartsAtCharacterSixty) {
  // The key placed at 0-based offsets around the start of the search.
  struct Case { std::size_t offset; bool found; };
  const Case cases[] = {{0, false}, {40, false}, {58, false}, {59, true}, {60, true}, {200, true}};
  for (const auto& c : cases) {
    const std::string output = std::string(c.offset, 'x') + "10.1.1.1    00-0c-29-4f-8e-35" + Spaces(11) + "dynamic";
    EXPECT_EQ(FindMacInArpOutput(output, "10.1.1.1"), c.found ? "00-0C-29-4F-8E-35" : "") << c.offset;
  }
  EXPECT_EQ(FindMacInArpOutput("", "10.1.1.1"), "");
  // The key at the very end: nothing follows it.
  EXPECT_EQ(FindMacInArpOutput(std::string(70, 'x') + "10.1.1.1    ", "10.1.1.1"), "");
}

TEST(ArpOutputWindows, PatternAndTrimming) {
  EXPECT_TRUE(HasFiveHyphens("-----"));
  EXPECT_TRUE(HasFiveHyphens("a-b-c-d-e-f"));
  EXPECT_FALSE(HasFiveHyphens("a-b-c-d-e"));
  EXPECT_FALSE(HasFiveHyphens(""));
  EXPECT_EQ(SpaceTrimmed("  a b  "), "a b");
  EXPECT_EQ(SpaceTrimmed("\ta\r\n "), "\ta\r\n");  // only spaces go
  EXPECT_EQ(SpaceTrimmed("   "), "");
  EXPECT_EQ(UpperAscii("00-0c-ab-x\xc3\xa9"), "00-0C-AB-X\xc3\xa9");
}

// A Windows "nbtstat -a" listing around the MAC line.
std::string NbtOutput(const std::string& macLine) {
  return "\r\nEthernet:\r\nNode IpAddress: [192.168.1.10] Scope Id: []\r\n\r\n"
         "           NetBIOS Remote Machine Name Table\r\n\r\n"
         "       Name               Type         Status\r\n"
         "    ---------------------------------------------\r\n"
         "    HOST1          <00>  UNIQUE      Registered\r\n\r\n    " +
         macLine + "\r\n\r\n";
}

TEST(NbtstatOutputWindows, ReadsTheLocalMac) {
  struct Case { std::string output; std::optional<std::string> mac; };
  const Case cases[] = {
      {NbtOutput("MAC Address = 00-0C-29-4F-8E-35"), "00-0C-29-4F-8E-35"},
      {NbtOutput("mac address = 00-0c-29-4f-8e-35"), "00-0C-29-4F-8E-35"},  // found in any case
      {NbtOutput("MAC Address = 00:0C:29:4F:8E:35"), ""},   // found, but no MAC: cleared
      {NbtOutput("MAC Address = 00-0C-29"), std::nullopt},  // 31 characters reach the line end
      {"MAC Address = 00-0C-29-4F-8E", std::nullopt},       // the text ends early
      {NbtOutput("Host not found."), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FindMacInNbtstatOutput(c.output), c.mac) << c.output;
}

TEST(NeighbourTableLinux, UsableEntriesOnly) {
  const std::string output =
      "192.168.1.1 dev eth0 lladdr 00:14:bf:3a:2c:11 REACHABLE\n"
      "192.168.1.7 dev eth0 lladdr 00:14:bf:3a:2c:17 router STALE\n"
      "192.168.1.9 dev eth0 INCOMPLETE\n"
      "192.168.1.5 dev eth0 lladdr 00:14:bf:3a:2c:15 FAILED\n"
      "192.168.1.6 dev eth0 FAILED\n"
      "192.168.1.2 dev eth0 lladdr 02:00:00:00:00:02 PERMANENT\r\n"
      "\n"
      "10.0.0.15 dev FAILED lladdr 02:00:00:00:00:0f DELAY\n"        // an interface named FAILED
      "10.0.0.16 dev lladdr lladdr 02:00:00:00:00:10 PROBE\n"        // ... and one named lladdr
      "10.0.0.17 dev gre1 lladdr 0a:00:00:11 NOARP\n"                // not a six-byte MAC
      "10.0.0.18 dev eth0 lladdr 02:00:00:00:00:12 proto zebra REACHABLE\n"
      "10.0.0.1 dev eth1 lladdr 02:00:00:00:00:01 STALE\n"
      "10.0.0.1 dev eth2 lladdr 02:00:00:00:00:99 STALE";            // no final line end
  const std::vector<NeighbourEntry> expected = {
      {"192.168.1.1", "00-14-BF-3A-2C-11"}, {"192.168.1.7", "00-14-BF-3A-2C-17"},
      {"192.168.1.2", "02-00-00-00-00-02"}, {"10.0.0.15", "02-00-00-00-00-0F"},
      {"10.0.0.16", "02-00-00-00-00-10"},   {"10.0.0.18", "02-00-00-00-00-12"},
      {"10.0.0.1", "02-00-00-00-00-01"},    {"10.0.0.1", "02-00-00-00-00-99"},
  };
  EXPECT_EQ(ParseNeighbourTable(output), expected);

  const auto macs = NeighbourMacs(output);
  EXPECT_EQ(macs.size(), 7u);
  EXPECT_EQ(macs.at("10.0.0.1"), "02-00-00-00-00-01");  // listed twice: the first wins
  EXPECT_EQ(macs.count("10.0.0.17"), 0u);
  EXPECT_EQ(macs.count("192.168.1.5"), 0u);
  EXPECT_TRUE(ParseNeighbourTable("").empty());
  EXPECT_TRUE(ParseNeighbourTable("lladdr\n\n  \n").empty());
}

TEST(NeighbourTableLinux, MacTexts) {
  struct Case { const char* text; const char* mac; };
  const Case cases[] = {
      {"00:14:bf:3a:2c:11", "00-14-BF-3A-2C-11"}, {"AA:BB:CC:DD:EE:FF", "AA-BB-CC-DD-EE-FF"},
      {"0:14:bf:3a:2c:11", ""},  {"00:14:bf:3a:2c", ""},   {"00:14:bf:3a:2c:11:22", ""},
      {"00-14-bf-3a-2c-11", ""}, {"00:14:bf:3a:2c:1g", ""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MacFromColonText(c.text), c.mac) << c.text;

  const std::vector<std::uint8_t> six = {0x02, 0x4b, 0x56, 0x00, 0x13, 0x7a};
  EXPECT_EQ(MacFromHardwareAddress(six), "02-4B-56-00-13-7A");
  EXPECT_EQ(MacFromHardwareAddress(std::vector<std::uint8_t>(6, 0)), "");   // loopback
  EXPECT_EQ(MacFromHardwareAddress(std::vector<std::uint8_t>(4, 1)), "");   // a tunnel's address
  EXPECT_EQ(MacFromHardwareAddress(std::vector<std::uint8_t>(20, 1)), "");  // InfiniBand
  EXPECT_EQ(MacFromHardwareAddress({}), "");

  // Any six bytes, zeros too (as iproute2 prints a neighbour's address).
  EXPECT_EQ(MacText(six), "02-4B-56-00-13-7A");
  EXPECT_EQ(MacText(std::vector<std::uint8_t>(6, 0)), "00-00-00-00-00-00");
  EXPECT_EQ(MacText(std::vector<std::uint8_t>(5, 1)), "");
  EXPECT_EQ(MacText(std::vector<std::uint8_t>(7, 1)), "");
  EXPECT_EQ(MacText({}), "");
}

TEST(FinishedCaption, ElapsedSecondsAndText) {
  struct Case { std::int32_t start; std::int32_t now; std::int32_t elapsed; };
  const Case cases[] = {
      {36000, 36042, 42},
      {0, 0, 0},
      {86390, 30, 40},       // over midnight: not -86360
      {86399, 0, 1},
      {43200, 43199, 86399},  // a scan of just under a day
  };
  for (const auto& c : cases)
    EXPECT_EQ(ElapsedScanSeconds(c.start, c.now), c.elapsed) << c.start << " -> " << c.now;
  EXPECT_EQ(ScanFinishedCaption(42), "Scanning finished:   42  Second    ");
  EXPECT_EQ(ScanFinishedCaption(ElapsedScanSeconds(86390, 30)), "Scanning finished:   40  Second    ");
}

}  // namespace
}  // namespace korvane
