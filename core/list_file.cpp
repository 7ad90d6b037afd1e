/*
 * Reads and writes the address list file as lines of text. ReadListText drops a byte order mark,
 * splits the text on LF, trims each line and skips empty ones. It keeps a valid UTF-8 line as it
 * is, and decodes any other line as Windows-1252 while remembering that line's file bytes under
 * its decoded text. ListFileContent later writes those bytes back in place of the text.
 * ClassifyListLine sorts a line into end, group or target, and the entry and writer functions
 * build from it the line lists a rewrite gets.
 */
#include "core/list_file.h"

#include "core/address_rules.h"

#include <vector>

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

namespace {

// Length of the valid UTF-8 sequence at the start of `bytes`, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view bytes) {
  // Precondition: bytes is not empty, since byte(0) is read without a check. IsValidUtf8 only
  // calls this on non-empty input.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t need = 0;
  // Overlong forms are ruled out because lead bytes start at 0xC2 and low is raised for 0xE0 and
  // 0xF0. For 0xF4, high is capped at 0x8F so that nothing above U+10FFFF passes.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size check runs before byte(1) is read, so a cut-off sequence returns 0 instead of reading
  // past the end.
  if (bytes.size() < need || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < need; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return need;
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = Utf8SequenceLength(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Writes one to three bytes, which covers every value a char16_t table entry or a single byte
  // can have.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Windows-1252 at 0x80-0x9F; the five bytes it leaves unassigned keep their C1 code, as
// Windows itself maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string ListLineText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes 0x80..0x9F go through the table. Every other byte is taken as its own code point,
    // which is where Windows-1252 and Latin-1 agree.
    AppendUtf8(text, b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : b);
  }
  return text;
}

ListFileText ReadListText(std::string_view content) {
  ListFileText file;
  std::vector<bool> plain;  // per line: read as UTF-8 as it stands
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view bytes = SpaceTrimmed(WithoutCarriageReturn(content.substr(start, end - start)));
    // After the last line, start goes past the size and the loop ends. A last line without LF is
    // still read.
    start = end + 1;
    if (bytes.empty()) continue;  // a gap, or the end line: nothing to keep
    if (IsValidUtf8(bytes)) {
      file.lines.emplace_back(bytes);
      plain.push_back(true);
    } else {
      std::string text = ListLineText(bytes);
      // emplace keeps the first bytes when two different lines decode to the same text, so both
      // lines are written back with those bytes.
      file.fileBytes.emplace(text, std::string(bytes));
      file.lines.push_back(std::move(text));
      plain.push_back(false);
    }
  }
  // A decoded line that reads like a UTF-8 line of the file is written as UTF-8: one
  // text cannot have two spellings in the rewrite. Looked up only when there are such
  // lines, so a file without any costs nothing more than its reading.
  if (!file.fileBytes.empty())
    for (std::size_t i = 0; i < file.lines.size(); ++i)
      if (plain[i]) file.fileBytes.erase(file.lines[i]);
  return file;
}

std::vector<std::string> ParseListLines(std::string_view content) { return ReadListText(content).lines; }

std::vector<std::string> TargetEntries(const std::vector<std::string>& fileLines) {
  std::vector<std::string> entries;
  entries.reserve(fileLines.size());
  for (const auto& line : fileLines) {
    // A line as read is trimmed already: copied once, not trimmed into a copy first.
    if (SpaceTrimmed(line).size() == line.size()) {
      if (!line.empty() && !IsGroupLine(line)) entries.push_back(line);
      continue;
    }
    auto c = ClassifyListLine(line);
    if (c.kind == ListLineKind::Target) entries.push_back(std::move(c.entry));
  }
  return entries;
}

std::vector<std::string> GroupEntries(const std::vector<std::string>& fileLines) {
  std::vector<std::string> entries;
  for (const auto& line : fileLines) {
    auto c = ClassifyListLine(line);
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

std::string ListFileContent(const std::vector<std::string>& lines,
                            const std::map<std::string, std::string>& fileBytes) {
  // The reservation counts each line as UTF-8 text. A line written from its file bytes may differ
  // in length, which changes only how much is reserved.
  std::size_t size = ListEndLine.size() + ListLineBreak.size();
  for (const auto& l : lines) size += l.size() + ListLineBreak.size();
  std::string content;
  content.reserve(size);
  for (const auto& l : lines) {
    const auto original = fileBytes.find(l);
    // The lookup is by decoded text, so every line with that text is written with the stored
    // bytes.
    content += original == fileBytes.end() ? l : original->second;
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
  // The comparison is exact and untrimmed: "host " and "host" are different entries here.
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
  // The "=" test runs on the trimmed entry, the same way ClassifyListLine reads the line back, so
  // " =x" would also come back as a group.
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
  // No duplicate check is done here; that is left to IsNoNewTarget.
  lines.emplace_back(newEntry);
  lines.insert(lines.end(), fileLines.begin(), fileLines.end());
  return lines;
}

std::vector<std::string> DeleteTargetLines(std::string_view entry,
                                           const std::vector<std::string>& fileLines) {
  std::vector<std::string> lines;
  // The comparison is exact, so every line equal to the entry is removed, and a line that differs
  // only in case stays.
  for (const auto& l : fileLines)
    if (l != entry) lines.push_back(l);
  return lines;
}

std::vector<std::string> SaveNewTargetLines(const std::vector<std::string>& listEntries,
                                            const std::vector<std::string>& fileLines,
                                            std::string_view typed) {
  // The file's target lines are not carried over, because the list's entries stand in for them. A
  // target missing from listEntries is therefore left out of the rewrite.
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
  std::vector<std::string> lines;
  for (const auto& l : fileLines) {
    const ClassifiedLine c = ClassifyListLine(l);
    // Comparing the classified entry lets "=  x" match the entry "x". Target lines and end lines
    // are always kept.
    if (c.kind != ListLineKind::Group || c.entry != entry) lines.push_back(l);
  }
  return lines;
}

}  // namespace korvane
