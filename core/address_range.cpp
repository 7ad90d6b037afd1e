/*
 * Turns one scan argument into a continuous IpRange and spells such a range out as dotted
 * addresses. ParseRangeArgument trims the text and picks the CIDR or the dash parser by whether a
 * slash appears. Both parsers start with SplitAfterAddress, which reads the strict address before
 * the separator and hands back the trimmed rest. Each failure comes back as a Fail message quoting
 * the offending text. Only after a parser succeeds is the range's size checked against
 * MaxScanAddresses, and SpanAddresses applies the same limit before listing anything.
 */
#include "core/address_range.h"

#include <optional>

#include "core/address_rules.h"
#include "core/ip_address.h"
#include "core/scan_rules.h"
#include "core/text_trim.h"

namespace korvane {
namespace {

// A run of one to `maxDigits` decimal digits, or nullopt.
std::optional<std::uint32_t> DecimalNumber(std::string_view text, std::size_t maxDigits) {
  // The length check comes first, so a long run of digits is refused before it is read; a prefix
  // may have at most two digits and a last part at most three.
  if (text.size() > maxDigits) return std::nullopt;
  const std::optional<std::uint64_t> value = ParseDecimal(text, 0xFFFFFFFFu);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::optional<std::uint32_t> StrictAddressValue(std::string_view text) {
  const std::optional<IpAddress> address = ParseDottedV4(text);
  if (!address) return std::nullopt;
  return address->V4Value();
}

// An address, then `separator` and the rest (both sides trimmed): the opening of both
// range forms. `form` names the whole form for the message when the separator is missing.
struct AddressThenRest {
  std::uint32_t Address;
  std::string_view Rest;
};

Result<AddressThenRest> SplitAfterAddress(std::string_view text, char separator, const char* form) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return Fail(Quoted(text) + " is no " + form);
  const std::string_view addressText = SpaceTrimmed(text.substr(0, at));
  const std::optional<std::uint32_t> address = StrictAddressValue(addressText);
  if (!address) return Fail(Quoted(addressText) + " is not an IPv4 address");
  return AddressThenRest{*address, SpaceTrimmed(text.substr(at + 1))};
}

Result<IpRange> ParseCidrBlock(std::string_view text) {
  const Result<AddressThenRest> split = SplitAfterAddress(text, '/', "CIDR block (ADDRESS/PREFIX)");
  if (!split) return Fail(split.error());
  const std::uint32_t address = split->Address;
  const std::string_view prefixText = split->Rest;
  const std::optional<std::uint32_t> prefix = DecimalNumber(prefixText, 2);
  if (!prefix || *prefix > 32) return Fail(Quoted(prefixText) + " is no prefix length (0 to 32)");
  const std::uint64_t size = std::uint64_t{1} << (32 - *prefix);
  const std::uint32_t network = static_cast<std::uint32_t>(address & ~(size - 1));
  std::uint32_t first = network, last = static_cast<std::uint32_t>(network + (size - 1));
  // Network and broadcast addresses answer for no host; a /31 (point to point) and a
  // /32 have none.
  if (*prefix <= 30) {
    ++first;
    --last;
  }
  return IpRange{IpAddress::V4(first), IpAddress::V4(last)};
}

Result<IpRange> ParseDashRange(std::string_view text) {
  const Result<AddressThenRest> split = SplitAfterAddress(text, '-', "range (FIRST-LAST)");
  if (!split) return Fail(split.error());
  const std::uint32_t first = split->Address;
  const std::string_view lastText = split->Rest;
  std::optional<std::uint32_t> last;
  if (lastText.find('.') == std::string_view::npos) {
    // Only the last part: the first address's network with it.
    const std::optional<std::uint32_t> part = DecimalNumber(lastText, 3);
    if (!part || *part > 255) return Fail(Quoted(lastText) + " is neither an IPv4 address nor a last part (0 to 255)");
    last = (first & 0xFFFFFF00u) | *part;
  } else {
    last = StrictAddressValue(lastText);
    if (!last) return Fail(Quoted(lastText) + " is not an IPv4 address");
  }
  if (*last < first)
    return Fail("the range " + Quoted(text) + " ends below its start (" + DottedText(*last) + " < " +
                DottedText(first) + ")");
  return IpRange{IpAddress::V4(first), IpAddress::V4(*last)};
}

bool LooksLikeRangeArgument(std::string_view text) {
  return text.find('/') != std::string_view::npos || text.find('-') != std::string_view::npos;
}

Result<IpRange> ParseRangeArgument(std::string_view text) {
  const std::string_view trimmed = SpaceTrimmed(text);
  // Text without a slash goes to the dash parser even when it holds no dash; that parser then
  // reports it as no range.
  const Result<IpRange> span =
      trimmed.find('/') != std::string_view::npos ? ParseCidrBlock(trimmed) : ParseDashRange(trimmed);
  if (!span) return span;
  if (span->Count() > static_cast<std::uint64_t>(MaxScanAddresses))
    return Fail(std::string(trimmed) + " holds " + std::to_string(span->Count()) +
                " addresses; a scan can take at most " + std::to_string(MaxScanAddresses) + ".");
  return span;
}

std::vector<std::string> SpanAddresses(const IpRange& span) {
  std::vector<std::string> addresses;
  // A span ordered backwards or over the limit yields an empty list, which also keeps the reserve
  // below bounded.
  if (span.Last < span.First || span.Count() > static_cast<std::uint64_t>(MaxScanAddresses)) return addresses;
  addresses.reserve(static_cast<std::size_t>(span.Count()));
  // Next() ends at the top of the address space instead of wrapping to the bottom.
  for (std::optional<IpAddress> a = span.First; a && *a <= span.Last; a = a->Next())
    addresses.push_back(a->ToString());
  return addresses;
}

}  // namespace korvane
