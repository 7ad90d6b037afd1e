#include "core/json_text.h"

#include <cmath>
#include <cstdio>

#include "core/number_text.h"

namespace korvane {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", u);
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

JsonLine& JsonLine::Key(std::string_view key) {
  if (body_.size() > 1) body_ += ",";
  body_ += JsonString(key);
  body_ += ":";
  return *this;
}

JsonLine& JsonLine::Text(std::string_view key, std::string_view value) {
  Key(key).body_ += JsonString(value);
  return *this;
}

JsonLine& JsonLine::OptionalText(std::string_view key, const std::optional<std::string>& value) {
  Key(key).body_ += value ? JsonString(*value) : "null";
  return *this;
}

JsonLine& JsonLine::Bool(std::string_view key, std::optional<bool> value) {
  Key(key).body_ += value ? (*value ? "true" : "false") : "null";
  return *this;
}

JsonLine& JsonLine::Number(std::string_view key, const std::optional<std::string>& literal) {
  Key(key).body_ += literal ? *literal : "null";
  return *this;
}

JsonLine& JsonLine::Number(std::string_view key, double value) {
  if (!std::isfinite(value)) return Number(key, std::nullopt);  // JSON has no NaN
  // JSON takes "1e+20" but not a leading "+" or a locale's decimal comma.
  Key(key).body_ += value == std::floor(value) && std::fabs(value) < 1e15 ? FixedText(value, 0) : ShortestText(value);
  return *this;
}

}  // namespace korvane
