#include "core/mac_lookup.h"

#include <algorithm>

namespace korvane {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Words of one line, split at spaces and tabs (a CR before the LF goes too).
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

bool HasFiveHyphens(std::string_view text) {
  return std::count(text.begin(), text.end(), '-') >= 5;
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string FindMacInArpOutput(std::string_view output, std::string_view address) {
  const std::string key = std::string(address) + "    ";
  if (output.size() <= ArpSearchStart) return {};
  const std::size_t at = output.find(key, ArpSearchStart);
  if (at == std::string_view::npos) return {};
  const std::string_view candidate =
      SpaceTrimmed(output.substr(at + key.size(), ArpCandidateLength));
  return HasFiveHyphens(candidate) ? UpperAscii(candidate) : std::string();
}

std::optional<std::string> FindMacInNbtstatOutput(std::string_view output) {
  // Upper-casing ASCII keeps every byte in place, so the position holds in the original.
  const std::size_t at = UpperAscii(output).find("MAC ADDRESS");
  if (at == std::string::npos) return std::nullopt;
  const std::string_view piece = SpaceTrimmed(output.substr(at, NbtMacLineLength));
  if (piece.size() < NbtMacLineLength) return std::nullopt;
  const std::string_view tail = piece.substr(piece.size() - NbtMacLength);
  return HasFiveHyphens(tail) ? UpperAscii(tail) : std::string();
}

std::string MacFromColonText(std::string_view text) {
  // "aa:bb:cc:dd:ee:ff": 17 characters, hex pairs at 0, 3, ..., 15, ":" between.
  if (text.size() != 17) return {};
  std::string mac(text);
  for (std::size_t i = 0; i < mac.size(); ++i) {
    if (i % 3 == 2) {
      if (mac[i] != ':') return {};
      mac[i] = '-';
    } else if (!IsHexDigit(mac[i])) {
      return {};
    }
  }
  return UpperAscii(mac);
}

std::string MacFromHardwareAddress(std::span<const std::uint8_t> bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) return {};
  return MacText(bytes);
}

std::string MacText(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 6) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string mac;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) mac += '-';
    mac += kHex[bytes[i] >> 4];
    mac += kHex[bytes[i] & 0x0F];
  }
  return mac;
}

std::vector<NeighbourEntry> ParseNeighbourTable(std::string_view output) {
  std::vector<NeighbourEntry> entries;
  std::size_t lineStart = 0;
  while (lineStart < output.size()) {
    std::size_t lineEnd = output.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = output.size();
    const std::vector<std::string_view> words = Words(output.substr(lineStart, lineEnd - lineStart));
    lineStart = lineEnd + 1;
    if (words.size() < 2) continue;

    std::string mac;
    bool unusable = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::string_view w = words[i];
      if (w == "dev" || w == "master" || w == "proto" || w == "vrf") {
        ++i;  // the name after it is never a state or a key
      } else if (w == "lladdr") {
        if (i + 1 < words.size()) mac = MacFromColonText(words[++i]);
      } else if (w == "INCOMPLETE" || w == "FAILED") {
        unusable = true;
      }
    }
    if (unusable || mac.empty()) continue;
    entries.push_back({std::string(words[0]), std::move(mac)});
  }
  return entries;
}

std::unordered_map<std::string, std::string> NeighbourMacs(std::string_view output) {
  std::unordered_map<std::string, std::string> macs;
  for (NeighbourEntry& e : ParseNeighbourTable(output)) macs.try_emplace(std::move(e.Address), std::move(e.Mac));
  return macs;
}

std::int32_t ElapsedScanSeconds(std::int32_t startSecond, std::int32_t nowSecond) {
  const std::int64_t difference = static_cast<std::int64_t>(nowSecond) - startSecond;
  return static_cast<std::int32_t>(((difference % SecondsPerDay) + SecondsPerDay) % SecondsPerDay);
}

std::string ScanFinishedCaption(std::int32_t seconds) {
  return "Scanning finished:   " + std::to_string(seconds) + "  Second    ";
}

}  // namespace korvane
