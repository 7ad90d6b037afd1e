// The address type: reading dotted IPv4 and IPv6 text, writing it back, order and
// successor, range counts.
#include <gtest/gtest.h>

#include <limits>

#include "core/ip_address.h"

namespace korvane {
namespace {

TEST(IpAddress, ReadsAndWritesBackTheCanonicalForm) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
  };
  const Case cases[] = {
      // Dotted: four decimal parts of one to three digits, never octal.
      {"10.77.1.9", "10.77.1.9"},
      {"010.001.000.009", "10.1.0.9"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"256.1.1.1", nullptr},
      {"1.2.3", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1..2.3", nullptr},
      {"1.2.3.", nullptr},
      {"0010.1.1.1", nullptr},
      {" 1.2.3.4", nullptr},
      {"1.2.3.4 ", nullptr},
      {"+1.2.3.4", nullptr},
      {"0x1.2.3.4", nullptr},
      {"", nullptr},
      // IPv6: every text form, compressed as RFC 5952 writes it.
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"fd77:1::1", "fd77:1::1"},
      {"FD77:0001:0000:0000:0000:0000:0000:0001", "fd77:1::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},   // the first of two equal runs
      {"2001:db8:0:1:0:0:0:1", "2001:db8:0:1::1"},     // the longest run
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // a single zero group stays
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"::ffff:a00:1", "::ffff:10.0.0.1"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
      {"fe80::1%eth0", "fe80::1%eth0"},
      {"fe80::1%3", "fe80::1%3"},
      {"fe80::1%", nullptr},
      {"fe80::1%eth 0", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"1:2:3:4:5:6:7", nullptr},
      {"1::2::3", nullptr},
      {":::", nullptr},
      {":1::2", nullptr},
      {"1::2:", nullptr},
      {"1:2:3:4:5:6:7::8", nullptr},  // "::" must stand for a group
      {"12345::1", nullptr},
      {"g::1", nullptr},
      {"::1.2.3", nullptr},
      {"::1.2.3.04", nullptr},  // inet_pton takes no leading zero in the dotted tail
      {"::256.1.1.1", nullptr},
      {"1.2.3.4::", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<IpAddress> address = ParseIpAddress(c.text);
    if (c.canonical == nullptr) {
      EXPECT_FALSE(address) << c.text << " read as " << address->ToString();
      continue;
    }
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->ToString(), c.canonical) << c.text;
    EXPECT_EQ(ParseIpAddress(address->ToString()), address) << c.text;  // the written form reads back
  }
}

TEST(IpAddress, FamilyValueAndBytes) {
  const IpAddress v4 = ParseIpAddress("10.77.1.9").value();
  EXPECT_TRUE(v4.IsV4());
  EXPECT_EQ(v4.V4Value(), 0x0A4D0109u);
  EXPECT_EQ(v4, IpAddress::V4(0x0A4D0109u));
  const IpAddress v6 = ParseIpAddress("fd77:1::2").value();
  EXPECT_TRUE(v6.IsV6());
  const std::array<std::uint8_t, 16> bytes{0xfd, 0x77, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(v6.V6Bytes(), bytes);
  EXPECT_EQ(v6.Zone(), "");
  EXPECT_EQ(ParseIpAddress("fe80::1%eth0")->Zone(), "eth0");
  // A colon makes the text IPv6: the dotted rules never see it.
  EXPECT_FALSE(ParseDottedV4("::1"));
  EXPECT_FALSE(ParseIpv6("10.0.0.1"));
}

TEST(IpAddress, OrderAndSuccessor) {
  const auto at = [](const char* text) { return ParseIpAddress(text).value(); };
  EXPECT_LT(at("9.255.255.255"), at("10.0.0.0"));
  EXPECT_LT(at("255.255.255.255"), at("::"));  // IPv4 before IPv6
  EXPECT_LT(at("fd77::1"), at("fd77::2"));
  EXPECT_LT(at("fd77::1"), at("fd77::1%eth0"));
  EXPECT_EQ(at("10.0.0.255").Next(), at("10.0.1.0"));
  EXPECT_EQ(at("fd77::ffff").Next(), at("fd77::1:0"));
  EXPECT_EQ(at("fe80::1%eth0").Next(), at("fe80::2%eth0"));
  EXPECT_FALSE(at("255.255.255.255").Next());
  EXPECT_FALSE(at("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff").Next());
}

TEST(IpRange, CountsBothEndsAndSaturates) {
  const auto range = [](const char* first, const char* last) {
    return IpRange{ParseIpAddress(first).value(), ParseIpAddress(last).value()};
  };
  EXPECT_EQ(range("10.0.0.1", "10.0.0.1").Count(), 1u);
  EXPECT_EQ(range("10.77.1.250", "10.77.2.5").Count(), 12u);
  EXPECT_EQ(range("0.0.0.0", "255.255.255.255").Count(), 4294967296u);
  EXPECT_EQ(range("fd77:1::1", "fd77:1::ff").Count(), 255u);
  EXPECT_EQ(range("fd77::", "fd77::ffff:ffff:ffff:ffff").Count(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(range("fd77::", "fd78::").Count(), std::numeric_limits<std::uint64_t>::max());
}

TEST(ParseDecimal, DigitsOnlyWithinTheLimit) {
  EXPECT_EQ(ParseDecimal("0", 10), 0u);
  EXPECT_EQ(ParseDecimal("007", 10), 7u);
  EXPECT_EQ(ParseDecimal("10", 10), 10u);
  EXPECT_EQ(ParseDecimal("18446744073709551615", std::numeric_limits<std::uint64_t>::max()),
            std::numeric_limits<std::uint64_t>::max());
  for (const char* bad : {"", "11", "-1", "+1", " 1", "1 ", "1a", "18446744073709551616"})
    EXPECT_FALSE(ParseDecimal(bad, 10)) << bad;
}

}  // namespace
}  // namespace korvane
