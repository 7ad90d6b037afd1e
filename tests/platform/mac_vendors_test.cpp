// The vendor table read from a folder of registry files, as ieee-data lays them out.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "platform/files/mac_vendors.h"
#include "tests/platform/temp_folder.h"

namespace korvane {
namespace {

// The stream is opened in binary mode so the "\r\n" row endings of each registry file are written
// exactly as given.
void Write(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Each file begins with this column-title row, which the loader must pass over; neither it nor the
// row endings may count as an entry.
const std::string kHeader = "Registry,Assignment,Organization Name,Organization Address\r\n";

TEST(MacVendors, ReadsTheRegistriesOfTheFolder) {
  testing::TempFolder folder("korvane-ieee");
  // The quoted name holds a comma, so the name only comes back whole if a quoted field is read as
  // one field.
  Write(folder.path() / "oui.csv", kHeader + "MA-L,70B3D5,IEEE Registration Authority,NJ US\r\n"
                                             "MA-L,F4BD9E,\"Cisco Systems, Inc\",San Jose\r\n");
  Write(folder.path() / "mam.csv", kHeader + "MA-M,70B3D5F,Block Holder,\r\n");
  Write(folder.path() / "oui36.csv", kHeader + "MA-S,70B3D5F2F,TELEPLATFORMS,\"3/1, Moscow\"\r\n");
  Write(folder.path() / "iab.csv", kHeader + "IAB,0050C2001,Old IAB Holder,\r\n"
                                             "IAB,F4BD9E001,Not The Main Holder,\r\n");
  // The four files hold 2 + 1 + 1 + 2 rows under their headers, which gives the size of 6.
  const MacVendorTable table = LoadMacVendors(folder.path().string());
  EXPECT_EQ(table.Size(), 6u);
  // The first nine hex digits, 70B3D5F2F, match the MA-S row, which is longer than both the MA-M
  // prefix 70B3D5F and the MA-L prefix 70B3D5.
  EXPECT_EQ(table.Lookup("70-B3-D5-F2-F0-00"), "TELEPLATFORMS");
  // Here the nine digits are 70B3D5F10, so no 36-bit row matches, but the seven digits 70B3D5F
  // still match the MA-M row.
  EXPECT_EQ(table.Lookup("70-B3-D5-F1-00-00"), "Block Holder");
  // The seventh digit is 0, not F, so only the 24-bit MA-L prefix is left to match.
  EXPECT_EQ(table.Lookup("70-B3-D5-01-00-00"), "IEEE Registration Authority");
  // IAB rows are read as 36-bit blocks, like MA-S rows.
  EXPECT_EQ(table.Lookup("00-50-C2-00-10-00"), "Old IAB Holder");
  // A 36-bit block inside a 24-bit one is the longer match, whichever file it came from.
  EXPECT_EQ(table.Lookup("F4-BD-9E-00-10-00"), "Not The Main Holder");
  // The nine digits F4BD9E100 differ from the IAB row's F4BD9E001, so the lookup falls back to the
  // 24-bit row.
  EXPECT_EQ(table.Lookup("F4-BD-9E-10-00-00"), "Cisco Systems, Inc");
}

TEST(MacVendors, MissingFilesGiveNoVendors) {
  testing::TempFolder folder("korvane-ieee");
  EXPECT_EQ(LoadMacVendors(folder.path().string()).Size(), 0u);
  // A folder that does not exist gives an empty table rather than a failure.
  EXPECT_EQ(LoadMacVendors((folder.path() / "no-such-folder").string()).Size(), 0u);
  // Only some of the files: those there are read.
  Write(folder.path() / "mam.csv", kHeader + "MA-M,70B3D5F,Block Holder,\r\n");
  // A folder named oui.csv can't be read as a file, and the load still goes on to mam.csv.
  std::filesystem::create_directory(folder.path() / "oui.csv");  // not a readable file
  const MacVendorTable partial = LoadMacVendors(folder.path().string());
  EXPECT_EQ(partial.Size(), 1u);
  EXPECT_EQ(partial.Lookup("70-B3-D5-F0-00-00"), "Block Holder");
  // Without the MA-L rows, an address outside the MA-M block matches nothing, and Lookup gives an
  // empty string.
  EXPECT_EQ(partial.Lookup("70-B3-D5-00-00-00"), "");
}

// A set, non-empty variable wins; an empty one counts as unset. The test leaves the variable unset
// for the tests after it in the process.
TEST(MacVendors, FolderFromTheEnvironment) {
  ::setenv(IeeeDataFolderVariable, "/some/where", 1);
  EXPECT_EQ(IeeeDataFolder(), "/some/where");
  ::setenv(IeeeDataFolderVariable, "", 1);
  EXPECT_EQ(IeeeDataFolder(), DefaultIeeeDataFolder);
  ::unsetenv(IeeeDataFolderVariable);
  EXPECT_EQ(IeeeDataFolder(), DefaultIeeeDataFolder);
}

}  // namespace
}  // namespace korvane
