/*
 * Rewrites text into well-formed UTF-8. Rewrite walks the text one sequence at a time and
 * SequenceAt decodes each one. A byte that starts no valid sequence becomes U+FFFD, and a
 * caller-given action writes every good sequence. ValidUtf8 copies them as they are, while
 * CleanNetworkText turns control code points into '?'.
 */
#include "core/clean_text.h"

#include <cstdint>

namespace korvane {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed sequence at the start of `text` and its code point; 0
// when it is not one (RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF).
std::size_t SequenceAt(std::string_view text, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  // C0 and C1 can only start overlong forms, and F5 up only values past U+10FFFF, so they fall to
  // the final else.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, min = 0x10000;
  else return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, below the three-byte minimum 0x800, so it is rejected as
  // overlong.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

template <class Each>
std::string Rewrite(std::string_view text, Each each) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = SequenceAt(text, code);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is dropped and the rest is tried again, so a trailing E2 82 gives two
      // U+FFFD, one per byte.
      text.remove_prefix(1);
      continue;
    }
    each(out, text.substr(0, length), code);
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string ValidUtf8(std::string_view text) {
  return Rewrite(text, [](std::string& out, std::string_view sequence, char32_t) { out += sequence; });
}

std::string CleanNetworkText(std::string_view text) {
  return Rewrite(text, [](std::string& out, std::string_view sequence, char32_t code) {
    // C1 codes arrive here only as decoded C2 80 to C2 9F, since a bare byte 0x80 to 0x9F was
    // already replaced.
    if (IsControl(code)) out += '?';
    else out += sequence;
  });
}

std::string_view Utf8Prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  // Back to the start of the character the cut falls into.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string SpreadsheetSafe(std::string_view field) {
  // Only the first byte is checked; an empty field comes back empty.
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@'))
    return "'" + std::string(field);
  return std::string(field);
}

}  // namespace korvane
