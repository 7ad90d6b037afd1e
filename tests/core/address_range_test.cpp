// Continuous ranges in one argument: CIDR blocks and dash ranges, and their addresses.
#include <gtest/gtest.h>

#include "core/address_range.h"
#include "core/address_rules.h"
#include "core/scan_rules.h"

namespace korvane {
namespace {

std::uint32_t Value(const char* dotted) { return StrictAddressValue(dotted).value(); }

TEST(AddressRange, StrictAddressesOnly) {
  // Each part is one byte, high part first: 10, 77, 1 and 254 give 0x0A, 0x4D, 0x01 and 0xFE.
  EXPECT_EQ(Value("10.77.1.254"), 0x0A4D01FEu);
  EXPECT_EQ(Value("010.077.001.009"), 0x0A4D0109u);  // decimal, never octal
  EXPECT_EQ(Value("255.255.255.255"), 0xFFFFFFFFu);
  // Refused: empty text, three or five parts, an empty part, a part above 255, letters, a leading
  // space, a trailing dot, four digits in a part, and a sign.
  for (const char* bad : {"", "10.77.1", "10.77.1.1.1", "10..1.1", "10.77.1.256", "10.77.1.a", " 10.77.1.1",
                          "10.77.1.", "10.77.1.0001", "+10.77.1.1", "10.77.1.-1", "host"})
    EXPECT_FALSE(StrictAddressValue(bad)) << bad;
}

TEST(AddressRange, AcceptedFormsAndTheirEnds) {
  struct Case { const char* text; const char* first; const char* last; std::int64_t count; };
  const Case cases[] = {
      {"10.77.1.0/24", "10.77.1.1", "10.77.1.254", 254},    // network and broadcast left out
      {"10.77.1.9/24", "10.77.1.1", "10.77.1.254", 254},    // host bits name the block they lie in
      {"10.77.1.8/30", "10.77.1.9", "10.77.1.10", 2},
      {"10.77.1.8/31", "10.77.1.8", "10.77.1.9", 2},        // point to point: both addresses
      {"10.77.1.9/32", "10.77.1.9", "10.77.1.9", 1},
      {"10.77.0.0/17", "10.77.0.1", "10.77.127.254", 32766},
      {"255.255.255.255/32", "255.255.255.255", "255.255.255.255", 1},
      {"10.77.1.1-254", "10.77.1.1", "10.77.1.254", 254},
      {"10.77.1.1-10.77.1.254", "10.77.1.1", "10.77.1.254", 254},
      {"10.77.1.250-10.77.2.5", "10.77.1.250", "10.77.2.5", 12},  // continuous across parts
      {"10.77.1.7-7", "10.77.1.7", "10.77.1.7", 1},
      {"10.77.0.0-10.77.127.255", "10.77.0.0", "10.77.127.255", 32768},  // the limit itself
      {"  10.77.1.0 / 24 ", "10.77.1.1", "10.77.1.254", 254},  // spaces around the parts
      {" 10.77.1.1 - 10.77.1.3", "10.77.1.1", "10.77.1.3", 3},
      {"10.77.1.1 -254", "10.77.1.1", "10.77.1.254", 254},
  };
  for (const Case& c : cases) {
    const Result<IpRange> span = ParseRangeArgument(c.text);
    ASSERT_TRUE(span) << c.text << ": " << span.error();
    EXPECT_EQ(span->First.ToString(), c.first) << c.text;
    EXPECT_EQ(span->Last.ToString(), c.last) << c.text;
    EXPECT_EQ(span->Count(), static_cast<std::uint64_t>(c.count)) << c.text;
    // For these cases, LooksLikeRangeArgument accepts every text that ParseRangeArgument accepts.
    EXPECT_TRUE(LooksLikeRangeArgument(c.text)) << c.text;
  }
}

TEST(AddressRange, RefusedFormsSayWhy) {
  struct Case { const char* text; const char* message; };
  const Case cases[] = {
      {"10.77.0.0/16", "10.77.0.0/16 holds 65534 addresses; a scan can take at most 32768."},
      {"0.0.0.0/0", "0.0.0.0/0 holds 4294967294 addresses; a scan can take at most 32768."},
      {"10.0.0.0-10.0.128.0", "10.0.0.0-10.0.128.0 holds 32769 addresses; a scan can take at most 32768."},
      {"10.77.1.0/33", "\"33\" is no prefix length (0 to 32)"},
      {"10.77.1.0/", "\"\" is no prefix length (0 to 32)"},
      {"10.77.1.0/-1", "\"-1\" is no prefix length (0 to 32)"},
      {"10.77.1.0/2a", "\"2a\" is no prefix length (0 to 32)"},
      {"10.77.1.0/024", "\"024\" is no prefix length (0 to 32)"},
      {"10.77.1/24", "\"10.77.1\" is not an IPv4 address"},
      {"10.77.1.256/24", "\"10.77.1.256\" is not an IPv4 address"},
      {"10.77.1.20-10", "the range \"10.77.1.20-10\" ends below its start (10.77.1.10 < 10.77.1.20)"},
      {"10.77.2.1-10.77.1.255", "the range \"10.77.2.1-10.77.1.255\" ends below its start (10.77.1.255 < 10.77.2.1)"},
      {"10.77.1.1-256", "\"256\" is neither an IPv4 address nor a last part (0 to 255)"},
      {"10.77.1.1-", "\"\" is neither an IPv4 address nor a last part (0 to 255)"},
      {"10.77.1.1-10.77.1.300", "\"10.77.1.300\" is not an IPv4 address"},
      {"10.77.1.300-10.77.1.3", "\"10.77.1.300\" is not an IPv4 address"},
      {"10.77.1.1-2.3", "\"2.3\" is not an IPv4 address"},
      {"10.77.1.1-10.77.1.2-10.77.1.3", "\"10.77.1.2-10.77.1.3\" is not an IPv4 address"},
      {"10.77 .1.1-5", "\"10.77 .1.1\" is not an IPv4 address"},
  };
  for (const Case& c : cases) {
    const Result<IpRange> span = ParseRangeArgument(c.text);
    // ASSERT rather than EXPECT, so error() on the next line is read only for a refused result.
    ASSERT_FALSE(span) << c.text;
    EXPECT_EQ(span.error(), c.message) << c.text;
  }
}

TEST(AddressRange, AddressesRunOnAcrossParts) {
  const std::vector<std::string> addresses = SpanAddresses(ParseRangeArgument("10.77.1.250-10.77.2.5").value());
  const std::vector<std::string> expected = {"10.77.1.250", "10.77.1.251", "10.77.1.252", "10.77.1.253",
                                             "10.77.1.254", "10.77.1.255", "10.77.2.0",   "10.77.2.1",
                                             "10.77.2.2",   "10.77.2.3",   "10.77.2.4",   "10.77.2.5"};
  EXPECT_EQ(addresses, expected);
  // The top of the address space ends the count instead of wrapping to 0.0.0.0.
  EXPECT_EQ(SpanAddresses({IpAddress::V4(0xFFFFFFFEu), IpAddress::V4(0xFFFFFFFFu)}), (std::vector<std::string>{"255.255.255.254", "255.255.255.255"}));
  const std::vector<std::string> limit = SpanAddresses(ParseRangeArgument("10.77.0.0/17").value());
  ASSERT_EQ(limit.size(), 32766u);
  EXPECT_EQ(limit.front(), "10.77.0.1");
  EXPECT_EQ(limit[255], "10.77.1.0");
  EXPECT_EQ(limit.back(), "10.77.127.254");
  // A span the scanner refuses is never spelt out.
  EXPECT_TRUE(SpanAddresses({IpAddress::V4(0), IpAddress::V4(0xFFFFFFFFu)}).empty());
}

TEST(AddressRange, OnlySlashOrDashMakesARangeArgument) {
  // Without a slash or a dash, a bare address, empty text or a name is not a range argument.
  for (const char* plain : {"10.77.1.1", "", "host"}) EXPECT_FALSE(LooksLikeRangeArgument(plain)) << plain;
}

}  // namespace
}  // namespace korvane
