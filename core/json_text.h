#pragma once
// One JSON object on one line (JSON Lines), written field by field in the order given.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The text as a JSON string literal, quotes included. Control characters, quote and
// backslash are escaped, so outside input (a host name) cannot break the line or the
// object.
std::string JsonString(std::string_view text);

class JsonLine {
 public:
  JsonLine& Text(std::string_view key, std::string_view value);
  // A string, or null when absent.
  JsonLine& OptionalText(std::string_view key, const std::optional<std::string>& value);
  // true or false, or null when absent.
  JsonLine& Bool(std::string_view key, std::optional<bool> value);
  // A number written as given (already formatted, e.g. "0.045"); null when absent.
  JsonLine& Number(std::string_view key, const std::optional<std::string>& literal);
  JsonLine& Number(std::string_view key, double value);  // whole numbers without ".0"
  std::string Finish() const { return body_ + "}"; }

 private:
  JsonLine& Key(std::string_view key);
  std::string body_ = "{";
};

}  // namespace korvane
