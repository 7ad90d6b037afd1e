#pragma once
// The saved address list file: how its lines are read and classified, how group entries
// are laid out, and exactly which lines each writer puts into the file. Pure functions
// over bytes; the store in lists/ does the file work.
//
// File layout: 8-bit text, one entry per line, CR LF line ends (LF alone is read too),
// ended by a line holding one space. Reading stops at the first line that is empty after
// trimming; a line starting with "=" is an address group, any other a single target.
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::string_view ListFileName = "MiravoIPsList.txt";
// Written as the last line of every rewrite; it reads as empty and so ends the list.
inline constexpr std::string_view ListEndLine = " ";
inline constexpr std::string_view ListLineBreak = "\r\n";
// Spaces between the first and the last address of a group entry.
inline constexpr std::size_t GroupGap = 40;
// Most characters of a group line (after its "=") and of a group's last address that
// are read back.
inline constexpr std::size_t GroupEntryMaxLength = 99;

enum class ListLineKind {
  End,     // empty after trimming: the list stops here
  Group,   // "=" followed by a group entry
  Target,  // a single target
};

struct ClassifiedLine {
  ListLineKind kind;
  std::string entry;  // the text a list shows: trimmed target, or the group entry
};

// Classifies one line as read from the file (spaces at both ends are removed first).
ClassifiedLine ClassifyListLine(std::string_view line);

// Next line of the stream without its line end (LF, or CR LF) and with spaces removed at
// both ends. Empty text at end of file or on a read failure; the caller tells the two
// apart from the stream's state.
std::string ReadTrimmedLine(std::istream& in);

// The trimmed lines of a whole file text in file order, up to the first empty one.
std::vector<std::string> ParseListLines(std::string_view content);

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
std::string ListFileContent(const std::vector<std::string>& lines);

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
// Delete group: every line not exactly equal to "=" followed by the entry.
std::vector<std::string> DeleteGroupLines(std::string_view entry,
                                          const std::vector<std::string>& fileLines);

}  // namespace korvane
