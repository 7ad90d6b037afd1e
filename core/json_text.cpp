#include "core/json_text.h"

#include <cmath>
#include <cstdio>

#include "core/clean_text.h"
#include "core/number_text.h"

namespace korvane {

std::string JsonString(std::string_view raw) {
  // JSON is UTF-8; a byte that is none would make the whole line unreadable.
  const std::string text = ValidUtf8(raw);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // C1 controls (U+0080..U+009F, "\xC2\x80".."\xC2\x9F") are escaped too: a terminal
    // may act on them as it does on ESC.
    if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(text[++i]));
      out += buf;
      continue;
    }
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
