#include "core/address_rules.h"

#include <algorithm>

#include "core/ip_address.h"

namespace korvane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> SplitDots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Value of a run of digits, saturated so that huge parts stay "too large".
long PartValue(std::string_view part) {
  if (part.empty()) return 0;
  return static_cast<long>(ParseDecimal(part, 1000000).value_or(1000000));
}

// Steps shared by both checks once the text is known to be digits and dots.
std::string NormalForm(std::string_view text) {
  auto parts = SplitDots(text);
  if (parts.size() != 4) return {};
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) return {};
    long value = PartValue(parts[i]);
    if (value > 255) return {};
    if (i) out += '.';
    out += std::to_string(value);
  }
  return out;
}

bool OnlyDigitsAndDots(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c) || c == '.'; });
}

}  // namespace

std::string ValidateTarget(std::string_view text) {
  std::string t = TrimSpaces(text);
  if (std::count(t.begin(), t.end(), '.') < 2) return std::string(InvalidAddressMarker);
  if (!OnlyDigitsAndDots(t)) return std::string(InvalidAddressMarker);
  return NormalForm(t);
}

std::string ValidateAddress(std::string_view text) {
  std::string t = TrimSpaces(text);
  if (std::count(t.begin(), t.end(), '.') != 3) return {};
  if (!OnlyDigitsAndDots(t)) return {};
  return NormalForm(t);
}

std::string PadOctetText(std::string_view part) {
  long value = PartValue(part);
  if (value <= 9) return "00" + std::string(part);
  if (value >= 100) return std::string(part);
  return "0" + std::string(part);
}

std::optional<std::string> AddressSortKey(std::string_view entry) {
  if (ValidateTarget(entry) == InvalidAddressMarker) return std::string(entry);
  auto parts = SplitDots(entry);
  if (parts.size() < 4) return std::nullopt;
  std::string key;
  for (std::size_t i = 0; i < 4; ++i) {
    // A part must be a number that fits the 16-bit field the key is read into.
    if (parts[i].empty() || PartValue(parts[i]) > 32767) return std::nullopt;
    key += PadOctetText(parts[i]);
  }
  return key;
}

bool SortAddressEntries(std::vector<std::string>& entries) {
  if (entries.size() < 2) return true;
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& e : entries) {
    auto key = AddressSortKey(e);
    if (!key) return false;
    keys.push_back(std::move(*key));
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (keys[i] > keys[j]) {  // byte order: digits < upper case < lower case
        std::swap(keys[i], keys[j]);
        std::swap(entries[i], entries[j]);
      }
    }
  }
  return true;
}

void SortListEntries(std::vector<std::string>& entries) {
  const std::size_t n = entries.size();
  if (n < 2) return;
  std::vector<std::string> keys;
  keys.reserve(n);
  for (const auto& e : entries) keys.push_back(AddressSortKey(e).value_or(e));
  // Up to this size the quadratic exchange sort costs well under a millisecond.
  constexpr std::size_t exchangeSortLimit = 256;
  if (n <= exchangeSortLimit) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (keys[i] > keys[j]) {
          std::swap(keys[i], keys[j]);
          std::swap(entries[i], entries[j]);
        }
    return;
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(n);
  for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
  entries = std::move(sorted);
}

std::optional<IpAddress> TargetAddress(std::string_view text) {
  // The normal form has four parts of at most three digits each, so the strict reading
  // of it is the Part's reading of the text.
  const std::optional<IpAddress> address = ParseDottedV4(ValidateTarget(text));
  if (!address || address->V4Value() == 0xFFFFFFFFu) return std::nullopt;  // the classic "no address" value
  return address;
}

std::optional<IpAddress> TargetAddressOfEitherFamily(std::string_view text) {
  const std::string_view trimmed = SpaceTrimmed(text);
  if (trimmed.find(':') != std::string_view::npos) return ParseIpv6(trimmed);
  return TargetAddress(text);
}

std::string DottedText(std::uint32_t a) { return IpAddress::V4(a).ToString(); }

}  // namespace korvane
