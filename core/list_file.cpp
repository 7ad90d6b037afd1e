#include "core/list_file.h"

#include "core/address_rules.h"

namespace korvane {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool AnyEqualIgnoringCase(std::string_view text, const std::vector<std::string>& entries) {
  for (const auto& e : entries)
    if (EqualsIgnoringCase(text, e)) return true;
  return false;
}

// A line as it comes off the disk, without the CR of a CR LF end.
std::string_view WithoutCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsGroupLine(std::string_view trimmedLine) {
  return !trimmedLine.empty() && trimmedLine.front() == '=';
}

}  // namespace

ClassifiedLine ClassifyListLine(std::string_view line) {
  std::string trimmed = TrimSpaces(line);
  if (trimmed.empty()) return {ListLineKind::End, {}};
  if (IsGroupLine(trimmed))
    return {ListLineKind::Group,
            TrimSpaces(std::string_view(trimmed).substr(1, GroupEntryMaxLength))};
  return {ListLineKind::Target, std::move(trimmed)};
}

std::string ReadTrimmedLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line, '\n')) return {};
  return TrimSpaces(WithoutCarriageReturn(line));
}

std::vector<std::string> ParseListLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line = TrimSpaces(WithoutCarriageReturn(content.substr(start, end - start)));
    if (line.empty()) break;
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> TargetEntries(const std::vector<std::string>& fileLines) {
  std::vector<std::string> entries;
  for (const auto& line : fileLines) {
    auto c = ClassifyListLine(line);
    if (c.kind == ListLineKind::End) break;
    if (c.kind == ListLineKind::Target) entries.push_back(std::move(c.entry));
  }
  return entries;
}

std::vector<std::string> GroupEntries(const std::vector<std::string>& fileLines) {
  std::vector<std::string> entries;
  for (const auto& line : fileLines) {
    auto c = ClassifyListLine(line);
    if (c.kind == ListLineKind::End) break;
    if (c.kind == ListLineKind::Group) entries.push_back(std::move(c.entry));
  }
  return entries;
}

std::string GroupEntryText(std::string_view first, std::string_view last) {
  std::string entry(first);
  entry.append(GroupGap, ' ');
  entry.append(last);
  return entry;
}

std::string GroupLineText(std::string_view entry) { return "=" + std::string(entry); }

std::string GroupFirstAddress(std::string_view entry) {
  return TrimSpaces(entry.substr(0, GroupGap));
}

std::string GroupLastAddress(std::string_view entry) {
  // The 40th character counted from one; it is a space in every well-formed entry.
  constexpr std::size_t from = GroupGap - 1;
  if (entry.size() <= from) return {};
  return TrimSpaces(entry.substr(from, GroupEntryMaxLength));
}

std::string GroupDisplayText(std::string_view entry) {
  std::string first = GroupFirstAddress(entry);
  std::string last = GroupLastAddress(entry);
  if (last.empty()) return first;
  if (first.empty()) return last;
  return first + " - " + last;
}

std::string ListFileContent(const std::vector<std::string>& lines) {
  std::size_t size = ListEndLine.size() + ListLineBreak.size();
  for (const auto& l : lines) size += l.size() + ListLineBreak.size();
  std::string content;
  content.reserve(size);
  for (const auto& l : lines) {
    content += l;
    content += ListLineBreak;
  }
  content += ListEndLine;
  content += ListLineBreak;
  return content;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool IsNoNewTarget(std::string_view newEntry, const std::vector<std::string>& listEntries) {
  return TrimSpaces(newEntry).empty() || AnyEqualIgnoringCase(newEntry, listEntries);
}

bool IsNoNewTypedTarget(std::string_view typed, const std::vector<std::string>& listEntries) {
  if (TrimSpaces(typed).empty()) return true;
  for (const auto& e : listEntries)
    if (typed == e) return true;
  return false;
}

bool IsNoNewGroup(std::string_view newEntry, const std::vector<std::string>& groupEntries) {
  return TrimSpaces(newEntry).empty() || AnyEqualIgnoringCase(newEntry, groupEntries);
}

std::string TargetEntryProblem(std::string_view entry) {
  if (entry.find_first_of("\r\n") != std::string_view::npos)
    return "The entry holds a line break and cannot be saved in the address list";
  if (IsGroupLine(TrimSpaces(entry)))
    return "An entry starting with \"=\" cannot be saved as a target in the address list";
  return {};
}

std::string GroupEntryProblem(std::string_view entry) {
  if (entry.find_first_of("\r\n") != std::string_view::npos)
    return "The group holds a line break and cannot be saved in the address list";
  return {};
}

std::vector<std::string> AddTargetLines(std::string_view newEntry,
                                        const std::vector<std::string>& fileLines) {
  std::vector<std::string> lines;
  lines.reserve(fileLines.size() + 1);
  lines.emplace_back(newEntry);
  lines.insert(lines.end(), fileLines.begin(), fileLines.end());
  return lines;
}

std::vector<std::string> DeleteTargetLines(std::string_view entry,
                                           const std::vector<std::string>& fileLines) {
  std::vector<std::string> lines;
  for (const auto& l : fileLines)
    if (l != entry) lines.push_back(l);
  return lines;
}

std::vector<std::string> SaveNewTargetLines(const std::vector<std::string>& listEntries,
                                            const std::vector<std::string>& fileLines,
                                            std::string_view typed) {
  std::vector<std::string> lines(listEntries);
  for (const auto& l : fileLines)
    if (IsGroupLine(l)) lines.push_back(l);
  lines.emplace_back(typed);
  return lines;
}

std::vector<std::string> SaveNewGroupLines(std::string_view newEntry,
                                           const std::vector<std::string>& fileLines) {
  return AddTargetLines(GroupLineText(newEntry), fileLines);
}

std::vector<std::string> DeleteGroupLines(std::string_view entry,
                                          const std::vector<std::string>& fileLines) {
  return DeleteTargetLines(GroupLineText(entry), fileLines);
}

}  // namespace korvane
