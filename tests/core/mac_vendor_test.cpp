// MAC vendor names: the registries' CSV layout and the longest-block lookup.
#include <gtest/gtest.h>

#include "core/mac_vendor.h"

namespace korvane {
namespace {

// Small registry files as ieee-data ships them: CR LF ends, quoted names with commas and
// doubled quotes, an address that runs over a line break, a block listed twice.
constexpr std::string_view kOui =
    "Registry,Assignment,Organization Name,Organization Address\r\n"
    "MA-L,00D0EF,IGT,9295 PROTOTYPE DRIVE RENO NV US 89511 \r\n"
    "MA-L,F4BD9E,\"Cisco Systems, Inc\",80 West Tasman Drive San Jose CA US 94568 \r\n"
    "MA-L,001EFC,\"JSC \"\"MASSA-K\"\"\",\"15, A, Pirogovskaya nab.\r\nSaint-Petersburg RU 194044 \"\r\n"
    "MA-L,70B3D5,IEEE Registration Authority,445 Hoes Lane Piscataway NJ US 08554 \r\n"
    "MA-L,08ea44,Shenzhen YOUHUA Technology Co., Ltd\t,Shenzhen CN\r\n"
    "MA-L,080030,NETWORK RESEARCH CORPORATION,GB\r\n"
    "MA-L,080030,CERN,CH\r\n"
    "MA-L,12345,Too Short,\r\n"
    "MA-L,XYZ123,Not Hex,\r\n"
    "MA-L,AABBCC,,no name\r\n";
// Seven hex digits make a 28-bit block inside the 24-bit 70B3D5 block of kOui, and its quoted name
// keeps a comma, so the lookup must prefer it over the shorter block.
constexpr std::string_view kMam =
    "Registry,Assignment,Organization Name,Organization Address\r\n"
    "MA-M,70B3D5F,\"Block Holder, 28-bit\",\r\n";
// Nine hex digits make a 36-bit block nested inside the 28-bit 70B3D5F block, giving three sizes
// of prefix over the same addresses.
constexpr std::string_view kOui36 =
    "Registry,Assignment,Organization Name,Organization Address\r\n"
    "MA-S,70B3D5F2F,TELEPLATFORMS,\"Polbina st., 3/1 Moscow  RU 109388 \"\r\n";

// The files are added in this order, and a block's first holder is kept, so a duplicate later in
// the sequence is never the answer.
MacVendorTable Fixture() {
  MacVendorTable table;
  table.Add(ParseRegistryCsv(kOui));
  table.Add(ParseRegistryCsv(kMam));
  table.Add(ParseRegistryCsv(kOui36));
  return table;
}

// One input covers CR LF and bare LF record ends, a quoted comma, doubled quotes read as one, a
// line break inside quotes, and a trailing empty quoted field that still counts as a field.
TEST(MacVendor, CsvRecordsKeepQuotedCommasQuotesAndLineBreaks) {
  const auto records = ParseCsvRecords("a,\"b, c\",\"d \"\"e\"\"\"\r\n\"x\ny\",,z\nlast,\"\"");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"a", "b, c", "d \"e\""}));
  EXPECT_EQ(records[1], (std::vector<std::string>{"x\ny", "", "z"}));
  EXPECT_EQ(records[2], (std::vector<std::string>{"last", ""}));
  EXPECT_TRUE(ParseCsvRecords("").empty());
  EXPECT_EQ(ParseCsvRecords("\r\n\r\nonly\r\n").size(), 1u);  // blank lines are no records
}

// The header row is dropped, as are rows whose assignment is not all hex digits of a known length
// ("12345", "XYZ123") and the row with an empty name. The prefix width is four bits per hex digit
// (6 → 24, 7 → 28, 9 → 36), lower-case hex is accepted, and the parse keeps both 080030 rows.
TEST(MacVendor, RegistryRowsBecomeAssignments) {
  const std::vector<VendorAssignment> oui = ParseRegistryCsv(kOui);
  const std::vector<VendorAssignment> expected = {
      {24, 0x00D0EF, "IGT"},
      {24, 0xF4BD9E, "Cisco Systems, Inc"},
      {24, 0x001EFC, "JSC \"MASSA-K\""},
      {24, 0x70B3D5, "IEEE Registration Authority"},
      {24, 0x08EA44, "Shenzhen YOUHUA Technology Co."},  // an unquoted comma ends the name
      {24, 0x080030, "NETWORK RESEARCH CORPORATION"},
      {24, 0x080030, "CERN"},
  };
  EXPECT_EQ(oui, expected);
  EXPECT_EQ(ParseRegistryCsv(kMam), (std::vector<VendorAssignment>{{28, 0x70B3D5F, "Block Holder, 28-bit"}}));
  EXPECT_EQ(ParseRegistryCsv(kOui36), (std::vector<VendorAssignment>{{36, 0x70B3D5F2F, "TELEPLATFORMS"}}));
}

// One address is read in three spellings: hyphens, colons, or twelve bare hex digits. Mixed
// separators, dots, a trailing space or a wrong length give no value.
TEST(MacVendor, MacTextForms) {
  EXPECT_EQ(MacValue("00-14-BF-3A-2C-11"), 0x0014BF3A2C11u);
  EXPECT_EQ(MacValue("00:14:bf:3a:2c:11"), 0x0014BF3A2C11u);
  EXPECT_EQ(MacValue("0014BF3A2C11"), 0x0014BF3A2C11u);
  for (const char* bad : {"", "00-14-BF-3A-2C", "00-14-BF-3A-2C-1G", "00-14:BF-3A-2C-11", "00.14.BF.3A.2C.11",
                          "00-14-BF-3A-2C-11 ", "0014BF3A2C1"})
    EXPECT_FALSE(MacValue(bad)) << bad;
}

// Lookup tries the longest block first: 70-B3-D5-F2-F0-01 takes its 36-bit prefix 70B3D5F2F, while
// 70-B3-D5-F3… misses at 36 bits (70B3D5F30) and matches at 28 bits. The locally administered bit
// 0x02 of the first byte is checked before the registry, so F6 (F4 | 0x02) is reported as local
// although F4BD9E is registered.
TEST(MacVendor, LongestBlockFirst) {
  const MacVendorTable table = Fixture();
  struct Case { const char* mac; std::string_view vendor; };
  const Case cases[] = {
      {"70-B3-D5-F2-F0-01", "TELEPLATFORMS"},                // 36 bits over 28 over 24
      {"70-B3-D5-F3-00-01", "Block Holder, 28-bit"},         // 28 bits over 24
      {"70-B3-D5-10-00-01", "IEEE Registration Authority"},  // only the 24-bit block
      {"F4:BD:9E:01:02:03", "Cisco Systems, Inc"},
      {"00-1E-FC-00-00-00", "JSC \"MASSA-K\""},
      {"08-00-30-00-00-01", "NETWORK RESEARCH CORPORATION"},  // a repeated block keeps its first holder
      {"00-D0-F0-00-00-01", ""},                             // the next block: unknown
      {"AA-BB-CC-00-00-01", LocallyAdministeredVendor},      // 0xAA has the local bit
      {"02-00-00-00-00-01", LocallyAdministeredVendor},
      {"F6-BD-9E-01-02-03", LocallyAdministeredVendor},      // a registered block with the local bit set
      {"not a mac", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Lookup(c.mac), c.vendor) << c.mac;
  // The OUI file gives seven rows but only six distinct blocks, because 080030 is listed twice.
  // Adding one 28-bit and one 36-bit block gives eight, so Size counts distinct blocks.
  EXPECT_EQ(table.Size(), 8u);
}

// With no registry loaded, a registered address is unknown, but the local bit is still recognised
// because it depends only on the address.
TEST(MacVendor, EmptyTableKnowsOnlyLocalAddresses) {
  const MacVendorTable table;
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Lookup("F4-BD-9E-01-02-03"), "");
  EXPECT_EQ(table.Lookup("02-00-00-00-00-01"), LocallyAdministeredVendor);
}

// A second Add does not overwrite the existing 00D0EF holder, yet it still contributes its new
// block, leaving two entries.
TEST(MacVendor, LaterFilesDoNotReplaceAnEarlierHolder) {
  MacVendorTable table;
  table.Add({{24, 0x00D0EF, "IGT"}});
  table.Add({{24, 0x00D0EF, "Someone Else"}, {24, 0x00D0F0, "Next Block"}});
  EXPECT_EQ(table.Lookup("00-D0-EF-00-00-00"), "IGT");
  EXPECT_EQ(table.Lookup("00-D0-F0-FF-FF-FF"), "Next Block");
  EXPECT_EQ(table.Size(), 2u);
}

}  // namespace
}  // namespace korvane
