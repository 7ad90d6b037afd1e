#pragma once
// Text that came from the network (reverse names, NetBIOS names, a worker's report),
// made safe before it reaches a terminal, a CSV line, a JSON string, a spreadsheet cell
// or a log: valid UTF-8 and no control characters. Clean text passes byte for byte.
#include <string>
#include <string_view>

namespace korvane {

// The text with every byte that is not part of a well-formed UTF-8 sequence (a stray
// continuation byte, a cut or overlong sequence, a surrogate, above U+10FFFF) replaced
// by U+FFFD.
std::string ValidUtf8(std::string_view text);

// ValidUtf8, and every control character (C0, DEL, C1: ESC and CSI among them) as "?".
std::string CleanNetworkText(std::string_view text);

// The longest start of `text` (valid UTF-8) of at most `bytes` bytes that does not cut
// a character.
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes);

// A field of a comma-separated file that a spreadsheet would run as a formula (it begins
// with "=", "+", "-" or "@") gets a "'" in front; any other field is returned as it is.
std::string SpreadsheetSafe(std::string_view field);

}  // namespace korvane
