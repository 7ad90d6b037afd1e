#pragma once
// Continuous address ranges as korvane-cli scan takes them in one argument: a CIDR block
// ("10.77.1.0/24") or a dash range ("10.77.1.1-254", "10.77.1.1-10.77.1.254"). Unlike the
// window's two range fields, which take every address whose parts each lie between the
// same parts of the two ends, these run through the numbers continuously across parts:
// 10.77.1.250-10.77.2.5 holds 12 addresses. No Qt, no OS calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ip_address.h"
#include "core/result.h"

namespace korvane {

// A dotted address of four decimal parts 0..255, one to three digits each ("010" is 10,
// never octal); nothing else, no spaces inside.
std::optional<std::uint32_t> StrictAddressValue(std::string_view text);

// "ADDRESS/PREFIX", prefix 0..32. The block is the one holding ADDRESS (host bits may be
// set: 10.77.1.9/24 is 10.77.1.0/24). Up to /30 the network and broadcast addresses are
// left out; /31 and /32 keep all their addresses.
Result<IpRange> ParseCidrBlock(std::string_view text);

// "FIRST-LAST" where LAST is a whole address or only the last part ("10.77.1.1-254").
// Refused when LAST is below FIRST.
Result<IpRange> ParseDashRange(std::string_view text);

// One range argument: a CIDR block when it holds "/", else a dash range. Spaces around
// the argument and around "/" and "-" are allowed. A range of more than
// MaxScanAddresses addresses is refused, naming its size and the limit.
Result<IpRange> ParseRangeArgument(std::string_view text);

// True when the argument is written as one of the forms above (holds "/" or "-"), so a
// parse failure is the user's range, not a missing second address.
bool LooksLikeRangeArgument(std::string_view text);

// The addresses of the span in order, as dotted text. Empty when the span holds more
// than MaxScanAddresses (a range the scanner refuses is never spelt out).
std::vector<std::string> SpanAddresses(const IpRange& span);

}  // namespace korvane
