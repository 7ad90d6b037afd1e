/*
 * Checks the fixed list of console commands and what a pick from it produces. CommandCatalogue
 * gives the entries, and PickCatalogueEntry turns one into command text, a caret and a command
 * line. That line is then split by SplitCommandLine and resolved by MapToPlatformCommand against a
 * program-exists predicate.
 */
#include "core/command_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/console_command.h"

namespace korvane {
namespace {

TEST(CommandCatalogue, EntriesKeepTheirPlaceAndSpelling) {
  const auto& entries = CommandCatalogue();
  // The count is pinned so that adding or dropping an entry fails here, before the index checks
  // below quietly point at other entries.
  ASSERT_EQ(entries.size(), 76u);
  const struct {
    std::size_t index;
    std::string_view text;
  } cases[] = {
      {0, "Tracert"},      {3, "Ipconfig"},  {4, "Ipconfig /all"}, {6, "ARP -a"},
      {8, "Finger -1"},    {11, "PathPing"}, {13, "NsLookup"},     {14, "net view"},
      {16, "net session"}, {17, std::string_view("------------------")},
      {18, "ASSOC"},       {26, "Dir"},      {44, "MkDir"},        {65, "start"},
      {74, "XCOPY"},       {75, "Help"},
  };
  // Each spot check pins both the position and the exact case and spacing of an entry, and the
  // streamed index names the one that failed.
  for (const auto& c : cases) EXPECT_EQ(entries[c.index], c.text) << c.index;
  // Entry 17 is also compared with a string built from eighteen dashes, so its length is checked
  // and not only its look.
  EXPECT_EQ(entries[17], std::string(18, '-'));
  // A set drops repeats, so equal sizes mean no entry appears twice.
  const std::set<std::string_view> distinct(entries.begin(), entries.end());
  EXPECT_EQ(distinct.size(), entries.size());
  // No entry may be empty or start or end with a space, since a pick's command line is the entry
  // with " /?" appended.
  for (std::string_view e : entries) {
    ASSERT_FALSE(e.empty());
    EXPECT_NE(e.front(), ' ') << e;
    EXPECT_NE(e.back(), ' ') << e;
  }
}

TEST(CommandCatalogue, PickTable) {
  const struct {
    std::string entry;
    bool runLikeRun;
    std::string commandLine;
  } cases[] = {
      {"Ipconfig /all", false, "Ipconfig /all /?"},
      {"Tracert", false, "Tracert /?"},
      {"------------------", false, "------------------ /?"},
      {"net view", false, "net view /?"},
      {"Help", true, ""},
      {"help", false, "help /?"},  // only the catalogue's own spelling runs like Run
  };
  // The text is always the entry and the caret sits at its end. Only the exact spelling "Help"
  // runs as typed, with an empty command line. Every other entry, the separator and lower-case
  // "help" included, gets " /?" appended.
  for (const auto& c : cases) {
    const CatalogueChoice got = PickCatalogueEntry(c.entry);
    EXPECT_EQ(got.CommandText, c.entry);
    EXPECT_EQ(got.CommandCaret, c.entry.size()) << c.entry;
    EXPECT_EQ(got.OutputScrollMode, "Start") << c.entry;
    EXPECT_EQ(got.RunLikeRun, c.runLikeRun) << c.entry;
    EXPECT_EQ(got.CommandLine, c.commandLine) << c.entry;
  }
}

// What each catalogue entry runs here when every tool is installed: the network
// commands reach their tool's usage text; the rest, Windows shell built-ins and
// programs, are not found (even where a lower-case namesake such as "dir" or "sort"
// exists, since names on the search path are case-sensitive).
TEST(CommandCatalogue, EveryPickMapsToAToolOrToNotFound) {
  const std::set<std::string> installed{"ping", "traceroute", "mtr",      "ip",  "netstat", "nmblookup",
                                        "host", "nslookup",   "finger",   "dir", "sort",    "find",
                                        "date", "more",       "tree",     "net", "start",   "help"};
  const auto exists = [&](const std::string& n) { return installed.count(n) != 0; };
  const std::map<std::string_view, std::vector<std::string>> usage{
      {"Tracert", {"traceroute", "--help"}},
      {"Netstat", {"netstat", "--help"}},
      {"Nbtstat", {"nmblookup", "--help"}},
      {"Ipconfig", {"ip", "address", "help"}},
      {"Ipconfig /all", {"ip", "address", "help"}},
      {"ARP", {"ip", "neigh", "help"}},
      {"ARP -a", {"ip", "neigh", "help"}},
      {"ARP -d", {"ip", "neigh", "help"}},
      {"Finger -1", {"finger", "--help"}},
      {"Route", {"ip", "route", "help"}},
      {"Ping", {"ping", "-h"}},
      {"PathPing", {"mtr", "--help"}},
      {"NsLookup", {"host"}},
      // samba's "net" and a "start" program, when installed, are programs of their own
      {"net view", {"net", "view", "--help"}},
      {"net use", {"net", "use", "--help"}},
      {"net session", {"net", "session", "--help"}},
      {"start", {"start", "--help"}},
  };
  for (std::string_view entry : CommandCatalogue()) {
    const CatalogueChoice choice = PickCatalogueEntry(entry);
    // A pick that runs like Run is mapped from its own text, and the others from the " /?" line,
    // which is why every expected argv is a usage or help call.
    const std::string line = choice.RunLikeRun ? choice.CommandText : choice.CommandLine;
    const PlatformCommand got = MapToPlatformCommand(SplitCommandLine(line), exists);
    const auto it = usage.find(entry);
    // Entries absent from the usage table must resolve to nothing, even with every listed program
    // present.
    if (it == usage.end()) {
      EXPECT_FALSE(got.Found) << entry;
    } else {
      EXPECT_EQ(got.Argv, it->second) << entry;
    }
  }
}

TEST(CommandCatalogue, AppendListEntryTable) {
  const struct {
    std::string command, entry, result;
  } cases[] = {
      {"Tracert", "10.0.0.1", "Tracert 10.0.0.1"},
      {"Ping -t", "router.lan", "Ping -t router.lan"},
      {"Tracert 10.0.0.1", "10.0.0.2", "Tracert 10.0.0.1 10.0.0.2"},
      {"", "10.0.0.1", " 10.0.0.1"},
      {"Tracert ", "10.0.0.1", "Tracert  10.0.0.1"},
  };
  // The entry is always joined with one space: an empty command yields a leading space and a
  // trailing space gives two, and the caret lands after the appended text.
  for (const auto& c : cases) {
    const AddressChoice got = AppendListEntry(c.command, c.entry);
    EXPECT_EQ(got.CommandText, c.result);
    EXPECT_EQ(got.CommandCaret, c.result.size());
  }
}

TEST(CommandCatalogue, OutputCaretTable) {
  const struct {
    std::string mode;
    std::size_t length, caret;
  } cases[] = {
      {"End", 120, 120}, {"Start", 120, 0}, {"End", 0, 0}, {"", 5, 0}, {"end", 5, 0},
  };
  // Only the exact mode "End" puts the caret at the text's length; "Start", an empty mode and
  // lower-case "end" all give zero.
  for (const auto& c : cases) EXPECT_EQ(OutputCaret(c.mode, c.length), c.caret) << c.mode;
}

}  // namespace
}  // namespace korvane
