#pragma once
// Trimming spaces, as every list, address and command rule here means it: only ' ' goes,
// tabs and line ends stay.
#include <string>
#include <string_view>

namespace korvane {

// A view of `text` without its leading and trailing spaces.
constexpr std::string_view SpaceTrimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The same, as a string of its own.
inline std::string TrimSpaces(std::string_view text) { return std::string(SpaceTrimmed(text)); }

}  // namespace korvane
