#include "core/mac_vendor.h"

#include <algorithm>
#include <unordered_map>

namespace korvane {
namespace {

constexpr std::array<int, 3> kBlockBits = {36, 28, 24};  // longest first

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::uint64_t> HexValue(std::string_view text) {
  std::uint64_t value = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  return value;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<std::vector<std::string>> ParseCsvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;       // inside a quoted field
  bool recordOpen = false;   // something of the current record was read
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      recordOpen = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      recordOpen = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (recordOpen || !field.empty()) {
        record.push_back(std::move(field));
        records.push_back(std::move(record));
      }
      field.clear();
      record.clear();
      recordOpen = false;
    } else {
      field += c;
      recordOpen = true;
    }
  }
  if (recordOpen || !field.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<VendorAssignment> ParseRegistryCsv(std::string_view text) {
  std::vector<VendorAssignment> assignments;
  const std::vector<std::vector<std::string>> records = ParseCsvRecords(text);
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::vector<std::string>& f = records[r];
    if (f.size() < 3) continue;
    const std::string_view assignment = TrimBlanks(f[1]);
    int bits = 0;
    switch (assignment.size()) {
      case 6: bits = 24; break;
      case 7: bits = 28; break;
      case 9: bits = 36; break;
      default: continue;  // the header ("Assignment") and anything malformed
    }
    const std::optional<std::uint64_t> prefix = HexValue(assignment);
    const std::string_view organization = TrimBlanks(f[2]);
    if (!prefix || organization.empty()) continue;
    assignments.push_back({bits, *prefix, std::string(organization)});
  }
  return assignments;
}

std::optional<std::uint64_t> MacValue(std::string_view mac) {
  std::string digits;
  if (mac.size() == 12) {
    digits = mac;
  } else if (mac.size() == 17) {
    const char separator = mac[2];
    if (separator != '-' && separator != ':') return std::nullopt;
    for (std::size_t i = 0; i < mac.size(); ++i) {
      if (i % 3 == 2) {
        if (mac[i] != separator) return std::nullopt;
      } else {
        digits += mac[i];
      }
    }
  } else {
    return std::nullopt;
  }
  return HexValue(digits);
}

std::size_t MacVendorTable::SlotOf(int bits) {
  return static_cast<std::size_t>(std::find(kBlockBits.begin(), kBlockBits.end(), bits) - kBlockBits.begin());
}

void MacVendorTable::Add(const std::vector<VendorAssignment>& assignments) {
  // Each organization's name is stored once; registries repeat the big ones thousands
  // of times.
  std::unordered_map<std::string, std::uint32_t> known;
  known.reserve(names_.size() + assignments.size());
  for (std::uint32_t i = 0; i < names_.size(); ++i) known.emplace(names_[i], i);
  std::array<std::vector<Entry>, 3> fresh;
  for (const VendorAssignment& a : assignments) {
    const std::size_t slot = SlotOf(a.Bits);
    if (slot >= kBlockBits.size()) continue;
    const auto [it, inserted] = known.emplace(a.Organization, static_cast<std::uint32_t>(names_.size()));
    if (inserted) names_.push_back(a.Organization);
    fresh[slot].push_back({a.Prefix, it->second});
  }
  for (std::size_t slot = 0; slot < kBlockBits.size(); ++slot) {
    std::vector<Entry>& table = entries_[slot];
    // Old entries first, then the new ones in the order given: a stable sort and a
    // unique pass keep the first organization of each block.
    table.insert(table.end(), fresh[slot].begin(), fresh[slot].end());
    std::stable_sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.Prefix < b.Prefix; });
    table.erase(std::unique(table.begin(), table.end(),
                            [](const Entry& a, const Entry& b) { return a.Prefix == b.Prefix; }),
                table.end());
    table.shrink_to_fit();
  }
}

std::string_view MacVendorTable::Lookup(std::string_view mac) const {
  const std::optional<std::uint64_t> value = MacValue(mac);
  if (!value) return {};
  return Lookup(*value);
}

std::string_view MacVendorTable::Lookup(std::uint64_t mac) const {
  if ((mac >> 40) & 0x02) return LocallyAdministeredVendor;
  for (std::size_t slot = 0; slot < kBlockBits.size(); ++slot) {
    const std::uint64_t prefix = mac >> (48 - kBlockBits[slot]);
    const std::vector<Entry>& table = entries_[slot];
    const auto found = std::lower_bound(table.begin(), table.end(), prefix,
                                        [](const Entry& e, std::uint64_t p) { return e.Prefix < p; });
    if (found != table.end() && found->Prefix == prefix) return names_[found->Name];
  }
  return {};
}

std::size_t MacVendorTable::Size() const {
  return entries_[0].size() + entries_[1].size() + entries_[2].size();
}

}  // namespace korvane
