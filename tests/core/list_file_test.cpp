#include "core/list_file.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

using Lines = std::vector<std::string>;
const std::string Gap(40, ' ');

TEST(ListFile, ClassifyListLine) {
  struct Case {
    std::string line;
    ListLineKind kind;
    std::string entry;
  };
  const Case cases[] = {
      {"", ListLineKind::End, ""},
      {"    ", ListLineKind::End, ""},
      {"10.0.0.1", ListLineKind::Target, "10.0.0.1"},
      {"  10.0.0.1 ", ListLineKind::Target, "10.0.0.1"},
      {"host-a", ListLineKind::Target, "host-a"},
      {"a=b", ListLineKind::Target, "a=b"},
      {"\thost", ListLineKind::Target, "\thost"},  // only spaces are trimmed
      {std::string("a\0b", 3), ListLineKind::Target, std::string("a\0b", 3)},
      {"=10.0.0.1" + Gap + "10.0.0.9", ListLineKind::Group, "10.0.0.1" + Gap + "10.0.0.9"},
      {"= 10.0.0.1" + Gap + "10.0.0.9", ListLineKind::Group, "10.0.0.1" + Gap + "10.0.0.9"},
      {"  =x ", ListLineKind::Group, "x"},
      {"=", ListLineKind::Group, ""},
      {"==x", ListLineKind::Group, "=x"},
      // At most 99 characters after the "=" are read, then trimmed.
      {"=" + std::string(150, 'a'), ListLineKind::Group, std::string(99, 'a')},
      {"=" + std::string(98, 'a') + "  b", ListLineKind::Group, std::string(98, 'a')},
  };
  for (const auto& c : cases) {
    ClassifiedLine got = ClassifyListLine(c.line);
    EXPECT_EQ(got.kind, c.kind) << "'" << c.line << "'";
    EXPECT_EQ(got.entry, c.entry) << "'" << c.line << "'";
  }
}

TEST(ListFile, ReadingPassesOverEmptyLinesWhateverTheLineEnds) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {" \r\n", {}},
      {"a\r\nb\r\n \r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},                       // LF only
      {"a\r\nb", {"a", "b"}},                       // no break after the last line
      {"  a  \r\n=g \r\n", {"a", "=g"}},
      // A gap in a hand-edited file hides nothing after it.
      {"10.0.0.2\r\n=g\r\n10.0.0.1\r\n\r\n10.0.0.3\r\n", {"10.0.0.2", "=g", "10.0.0.1", "10.0.0.3"}},
      {"a\n   \nb\n", {"a", "b"}},
      {"\r\na\r\n \r\n", {"a"}},
      {"a\r\n \r\nb\r\n \r\n", {"a", "b"}},  // lines added after the end line by hand
      {"a\r\n\tb\r\n", {"a", "\tb"}},
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(ParseListLines(content), expected) << content;
}

TEST(ListFile, FilesMadeOnWindows) {
  struct Case {
    std::string content;
    Lines lines;
    std::map<std::string, std::string> fileBytes;
  };
  const Case cases[] = {
      // A byte order mark is not part of the first entry.
      {"\xEF\xBB\xBF" "10.0.0.7\r\nhost\r\n \r\n", {"10.0.0.7", "host"}, {}},
      {"\xEF\xBB\xBF" " \r\n", {}, {}},
      {"\xEF\xBB\xBF" "=10.0.0.1\r\n", {"=10.0.0.1"}, {}},
      // Only at the very start: elsewhere it is the text's own.
      {"a\r\n\xEF\xBB\xBF" "b\r\n", {"a", "\xEF\xBB\xBF" "b"}, {}},
      // Valid UTF-8 stays as it is.
      {"caf\xC3\xA9\r\n", {"caf\xC3\xA9"}, {}},
      // Not UTF-8: Windows-1252, and the file's bytes are kept for the rewrite.
      {"caf\xE9\r\n", {"caf\xC3\xA9"}, {{"caf\xC3\xA9", "caf\xE9"}}},
      {"\x80 \x9F\xFF\r\n", {"\xE2\x82\xAC \xC5\xB8\xC3\xBF"}, {{"\xE2\x82\xAC \xC5\xB8\xC3\xBF", "\x80 \x9F\xFF"}}},
      {"\x81\r\n", {"\xC2\x81"}, {{"\xC2\x81", "\x81"}}},  // unassigned: its C1 code
      // Overlong forms and surrogates are not UTF-8.
      {"\xC0\xAF\r\n", {"\xC3\x80\xC2\xAF"}, {{"\xC3\x80\xC2\xAF", "\xC0\xAF"}}},
      {"\xED\xA0\x80\r\n", {"\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, {{"\xC3\xAD\xC2\xA0\xE2\x82\xAC", "\xED\xA0\x80"}}},
      // The same text in both spellings: written back as UTF-8.
      {"caf\xE9\r\ncaf\xC3\xA9\r\n", {"caf\xC3\xA9", "caf\xC3\xA9"}, {}},
      // Also when the UTF-8 spelling comes first, and only that text loses its bytes.
      {"caf\xC3\xA9\r\nna\xEFve\r\ncaf\xE9\r\n",
       {"caf\xC3\xA9", "na\xC3\xAFve", "caf\xC3\xA9"},
       {{"na\xC3\xAFve", "na\xEFve"}}},
  };
  for (const auto& c : cases) {
    const ListFileText got = ReadListText(c.content);
    EXPECT_EQ(got.lines, c.lines) << c.content;
    EXPECT_EQ(got.fileBytes, c.fileBytes) << c.content;
  }
  // A rewrite of what was read gives the Windows-1252 line its own bytes back.
  const ListFileText read = ReadListText("caf\xE9\r\n10.0.0.1\r\n \r\n");
  EXPECT_EQ(ListFileContent(AddTargetLines("new", read.lines), read.fileBytes),
            "new\r\ncaf\xE9\r\n10.0.0.1\r\n \r\n");
}

TEST(ListFile, EntriesOfEachKindInFileOrder) {
  const Lines file = {"10.0.0.2", "=b" + Gap + "c", "10.0.0.1", "= a", "=", "host"};
  EXPECT_EQ(TargetEntries(file), (Lines{"10.0.0.2", "10.0.0.1", "host"}));
  EXPECT_EQ(GroupEntries(file), (Lines{"b" + Gap + "c", "a", ""}));
  EXPECT_EQ(TargetEntries({}), Lines{});
  // Lines that were not trimmed yet are classified as trimmed.
  EXPECT_EQ(TargetEntries({"  10.0.0.3 ", " =x", "   ", "host "}), (Lines{"10.0.0.3", "host"}));
}

TEST(ListFile, GroupEntryLayoutAndPositionalReadBack) {
  EXPECT_EQ(GroupEntryText("192.168.1.1", "192.168.1.254"), "192.168.1.1" + Gap + "192.168.1.254");
  EXPECT_EQ(GroupLineText("x"), "=x");
  const std::pair<std::string, std::string> ranges[] = {
      {"192.168.1.1", "192.168.1.254"},
      {"255.255.255.255", "255.255.255.255"},
      {"0.0.0.0", "1.1.1.1"},
      {"10.0.0.9", "10.0.0.1"},  // order is not examined
  };
  for (const auto& [first, last] : ranges) {
    std::string entry = GroupEntryText(first, last);
    EXPECT_EQ(GroupFirstAddress(entry), first);
    EXPECT_EQ(GroupLastAddress(entry), last);
    // Written as a line and read back, the entry is unchanged.
    ClassifiedLine c = ClassifyListLine(GroupLineText(entry));
    EXPECT_EQ(c.kind, ListLineKind::Group);
    EXPECT_EQ(c.entry, entry);
  }
  // Read by position, not split at the gap: the first 40 characters, and from the 40th
  // (counted from one) at most 99.
  const std::string x50(50, 'x');
  EXPECT_EQ(GroupFirstAddress(x50), std::string(40, 'x'));
  EXPECT_EQ(GroupLastAddress(x50), std::string(11, 'x'));
  EXPECT_EQ(GroupFirstAddress("short"), "short");
  EXPECT_EQ(GroupLastAddress("short"), "");
  EXPECT_EQ(GroupLastAddress(std::string(39, 'y')), "");
  EXPECT_EQ(GroupLastAddress(std::string(39, 'y') + "z"), "z");
  // "1.1.1.1" and the gap fill characters 1 to 47; the 8 spaces from the 40th on and 91
  // of the z's make up the 99 characters read.
  EXPECT_EQ(GroupLastAddress("1.1.1.1" + Gap + std::string(200, 'z')), std::string(91, 'z'));
}

TEST(ListFile, GroupDisplayTextShowsBothAddressesAsTheyReadBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"10.77.1.1" + Gap + "10.77.1.5", "10.77.1.1 - 10.77.1.5"},
      {"10.77.1.1" + Gap + "10.77.1.254", "10.77.1.1 - 10.77.1.254"},
      {"255.255.255.255" + Gap + "255.255.255.255", "255.255.255.255 - 255.255.255.255"},
      {"short", "short"},                                     // no last address
      {std::string(50, 'x'), std::string(40, 'x') + " - " + std::string(11, 'x')},  // by position
      {"10.0.0.1 10.0.0.9", "10.0.0.1 10.0.0.9"},              // a hand-made line, as picked
  };
  for (const auto& [entry, shown] : cases) EXPECT_EQ(GroupDisplayText(entry), shown) << entry;
}

TEST(ListFile, FileContentEndsEveryLineWithCrLfAndAddsTheEndLine) {
  EXPECT_EQ(ListFileContent({}), " \r\n");
  EXPECT_EQ(ListFileContent({"a", "=b c"}), "a\r\n=b c\r\n \r\n");
  const Lines lines = {"host-a", "10.0.0.1", "=1.1.1.1" + Gap + "1.1.1.9", std::string("n\0l", 3)};
  EXPECT_EQ(ParseListLines(ListFileContent(lines)), lines);
}

TEST(ListFile, WritersLineOrder) {
  const std::string g1 = "=192.168.1.1" + Gap + "192.168.1.254";
  const Lines file = {"10.0.0.1", g1, "host-b", "=g2", "10.0.0.1"};
  struct Case {
    const char* what;
    Lines got, expected;
  };
  const Case cases[] = {
      {"add host-a to 10.0.0.1 and a group", AddTargetLines("host-a", {"10.0.0.1", g1}),
       {"host-a", "10.0.0.1", g1}},
      {"add to no file", AddTargetLines("x", {}), {"x"}},
      {"delete removes every equal line", DeleteTargetLines("10.0.0.1", file),
       {g1, "host-b", "=g2"}},
      {"delete is case-sensitive", DeleteTargetLines("HOST-B", file), file},
      {"delete of a target never hits a group", DeleteTargetLines("g2", file), file},
      {"ping of 10.0.0.9", SaveNewTargetLines({"10.0.0.1"}, {"10.0.0.1", g1}, "10.0.0.9"),
       {"10.0.0.1", g1, "10.0.0.9"}},
      {"ping keeps the typed spaces and writes the list order",
       SaveNewTargetLines({"10.0.0.1", "10.0.0.1", "host-b"}, file, " 10.0.0.9 "),
       {"10.0.0.1", "10.0.0.1", "host-b", g1, "=g2", " 10.0.0.9 "}},
      {"new group goes first", SaveNewGroupLines("a" + Gap + "b", file),
       {"=a" + Gap + "b", "10.0.0.1", g1, "host-b", "=g2", "10.0.0.1"}},
      {"delete group", DeleteGroupLines("g2", file), {"10.0.0.1", g1, "host-b", "10.0.0.1"}},
      // The list shows "= g2" as g2, so deleting g2 must remove it.
      {"delete group with a space after =", DeleteGroupLines("g2", {"= g2", "=g2  ", "g2", "=g22"}), {"g2", "=g22"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(ListFile, DuplicateTests) {
  enum Writer { Add, Typed, Group };
  struct Case {
    Writer writer;
    std::string text;
    Lines listed;
    bool nothingToAdd;
  };
  const Case cases[] = {
      {Add, "", {}, true},
      {Add, "   ", {}, true},
      {Add, "host-a", {}, false},
      {Add, "Host-A", {"10.0.0.1", "host-a"}, true},
      {Add, "host-a", {"HOST-A"}, true},
      {Add, "host-a", {"host-b"}, false},
      {Add, " host-a", {"host-a"}, false},
      {Add, "\xc3\x84", {"\xc3\xa4"}, false},  // only ASCII letters fold
      {Typed, "", {"10.0.0.1"}, true},
      {Typed, "  ", {}, true},
      {Typed, "10.0.0.1", {"10.0.0.1"}, true},
      {Typed, " 10.0.0.1", {"10.0.0.1"}, false},  // spaces count
      {Typed, "Host-A", {"host-a"}, false},       // case counts
      {Typed, "10.0.0.9", {"10.0.0.1"}, false},
      {Group, "", {}, true},
      {Group, "a" + Gap + "b", {"A" + Gap + "B"}, true},
      {Group, "1.1.1.1" + Gap + "1.1.1.2", {"1.1.1.1" + Gap + "1.1.1.3"}, false},
  };
  for (const auto& c : cases) {
    bool got = c.writer == Add     ? IsNoNewTarget(c.text, c.listed)
               : c.writer == Typed ? IsNoNewTypedTarget(c.text, c.listed)
                                   : IsNoNewGroup(c.text, c.listed);
    EXPECT_EQ(got, c.nothingToAdd) << c.writer << " '" << c.text << "'";
  }
}

TEST(ListFile, EntriesTheFileCannotHold) {
  const std::pair<std::string, bool> targets[] = {
      {"host-a", true}, {"10.0.0.1", true}, {" x ", true},   {"a=b", true},
      {"a\nb", false},  {"a\rb", false},    {"=x", false},   {"  =x", false},
  };
  for (const auto& [entry, storable] : targets)
    EXPECT_EQ(TargetEntryProblem(entry).empty(), storable) << entry;
  EXPECT_TRUE(GroupEntryProblem("1.1.1.1" + Gap + "1.1.1.2").empty());
  EXPECT_FALSE(GroupEntryProblem("a\nb").empty());
}

TEST(ListFile, EqualsIgnoringCase) {
  EXPECT_TRUE(EqualsIgnoringCase("", ""));
  EXPECT_TRUE(EqualsIgnoringCase("Host-A.Example", "host-a.EXAMPLE"));
  EXPECT_FALSE(EqualsIgnoringCase("host", "hosts"));
  EXPECT_FALSE(EqualsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by 32 but are no letters
  EXPECT_FALSE(EqualsIgnoringCase("@", "`"));
}

}  // namespace
}  // namespace korvane
