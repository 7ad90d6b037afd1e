#pragma once
// The saved address list file: how its lines are read and classified, how group entries
// are laid out, and exactly which lines each writer puts into the file. Pure functions
// over bytes; the store in lists/ does the file work.
//
// File layout: 8-bit text, one entry per line, CR LF line ends (LF alone is read too),
// ended by a line holding one space. Lines that are empty after trimming carry nothing
// and are passed over (a hand-edited file may have them anywhere; the lines after one
// are still the user's); a line starting with "=" is an address group, any other a
// single target. Files made on Windows are read too: a UTF-8 byte order mark is dropped,
// and a line that is not valid UTF-8 is read as Windows-1252 and written back with its
// own bytes.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::string_view ListFileName = "MiravoIPsList.txt";
// Written as the last line of every rewrite. It reads as empty, so it carries nothing;
// readers pass over it like any empty line, and lines after it still count.
inline constexpr std::string_view ListEndLine = " ";
inline constexpr std::string_view ListLineBreak = "\r\n";
// Spaces between the first and the last address of a group entry.
inline constexpr std::size_t GroupGap = 40;
// Most characters of a group line (after its "=") and of a group's last address that
// are read back.
inline constexpr std::size_t GroupEntryMaxLength = 99;

enum class ListLineKind {
  End,     // empty after trimming (a gap or the end line): nothing to keep
  Group,   // "=" followed by a group entry
  Target,  // a single target
};

struct ClassifiedLine {
  ListLineKind kind;
  std::string entry;  // the text a list shows: trimmed target, or the group entry
};

// Classifies one line as read from the file (spaces at both ends are removed first).
ClassifiedLine ClassifyListLine(std::string_view line);

// A list file as read: its non-empty trimmed lines in file order as UTF-8 text, and the
// file's own bytes of each line that had to be decoded from Windows-1252, by its text.
struct ListFileText {
  std::vector<std::string> lines;
  std::map<std::string, std::string> fileBytes;
};

// Reads a whole file text (see the layout above).
ListFileText ReadListText(std::string_view content);
// Just the lines of ReadListText.
std::vector<std::string> ParseListLines(std::string_view content);

// One line's bytes as text: itself when it is valid UTF-8, else decoded as Windows-1252.
std::string ListLineText(std::string_view bytes);

// Entries of one kind from trimmed file lines, in file order.
std::vector<std::string> TargetEntries(const std::vector<std::string>& fileLines);
std::vector<std::string> GroupEntries(const std::vector<std::string>& fileLines);

// Group entry: first address, 40 spaces, last address.
std::string GroupEntryText(std::string_view first, std::string_view last);
// The file line of a group entry.
std::string GroupLineText(std::string_view entry);
// The two addresses of a group entry, read back by position: the first 40 characters,
// and the text from the 40th character on (at most 99), both trimmed.
std::string GroupFirstAddress(std::string_view entry);
std::string GroupLastAddress(std::string_view entry);
// How the group list shows an entry: the two addresses it reads back as, joined by
// " - " (the 40 spaces of the file would push the last address out of view). An entry
// without a last address shows its first alone.
std::string GroupDisplayText(std::string_view entry);

// Bytes of a file holding these lines in order, each ended by CR LF, then the end line.
// A line found in `fileBytes` is written as those bytes (as it was read).
std::string ListFileContent(const std::vector<std::string>& lines,
                            const std::map<std::string, std::string>& fileBytes = {});

// Case-insensitive equality for ASCII letters; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// Duplicate tests that come before a writer: true means "nothing to add". Text of spaces
// only counts as empty everywhere: written first, it would read back as the end line and
// hide every line after it.
// Add target: empty, or equal to a listed entry ignoring case.
bool IsNoNewTarget(std::string_view newEntry, const std::vector<std::string>& listEntries);
// SaveNewTarget: the typed text (untrimmed) is empty, or equal to a listed entry exactly.
bool IsNoNewTypedTarget(std::string_view typed, const std::vector<std::string>& listEntries);
// SaveNewGroup: empty, or equal to a listed group ignoring case.
bool IsNoNewGroup(std::string_view newEntry, const std::vector<std::string>& groupEntries);

// Why an entry cannot go into the file as a line of its kind (empty text when it can).
// A line break would split it and could end the list early; a target starting with "="
// would read back as a group.
std::string TargetEntryProblem(std::string_view entry);
std::string GroupEntryProblem(std::string_view entry);

// The lines each writer gives to the rewrite, in order. fileLines are the trimmed lines
// read from the file (up to its end line).
// Add target: the new entry first, then the file's lines.
std::vector<std::string> AddTargetLines(std::string_view newEntry,
                                        const std::vector<std::string>& fileLines);
// Delete target: every line not exactly equal to the entry.
std::vector<std::string> DeleteTargetLines(std::string_view entry,
                                           const std::vector<std::string>& fileLines);
// SaveNewTarget: the listed targets in list order, the file's group lines in file order,
// then the target as typed.
std::vector<std::string> SaveNewTargetLines(const std::vector<std::string>& listEntries,
                                            const std::vector<std::string>& fileLines,
                                            std::string_view typed);
// SaveNewGroup: "=" and the new entry first, then the file's lines.
std::vector<std::string> SaveNewGroupLines(std::string_view newEntry,
                                           const std::vector<std::string>& fileLines);
// Delete group: every group line whose entry (as the list shows it) is the entry, also
// when the file has spaces after its "=".
std::vector<std::string> DeleteGroupLines(std::string_view entry,
                                          const std::vector<std::string>& fileLines);

}  // namespace korvane
