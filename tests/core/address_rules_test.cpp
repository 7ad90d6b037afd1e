/*
 * Checks the address rules applied to typed and loaded entries: which texts are IPv4 or IPv6
 * targets, how octets are padded into sort keys, and how lists of addresses, names and groups are
 * ordered. Most tests are tables that pair an input with its expected output. The two list sorts
 * are also compared on generated mixed lists. The strict SortAddressEntries fails on an entry
 * without a key, and the lenient SortListEntries keys such an entry by its own text.
 */
#include "core/address_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace korvane {
namespace {

const std::string M(InvalidAddressMarker);

struct CheckCase {
  std::string input, target, strict;
};

TEST(AddressRules, ValidateTargetAndValidateAddressTable) {
  const CheckCase cases[] = {
      {"192.168.1.1", "192.168.1.1", "192.168.1.1"},
      {"  192.168.001.010 ", "192.168.1.10", "192.168.1.10"},
      {"0.0.0.0", "0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255", "255.255.255.255"},
      {"192.168.1.256", "", ""},
      {"192.168.1", "", ""},
      {"192.168.1.1.5", "", ""},
      {"192..1.1", "", ""},
      {"192.168.1.", "", ""},
      {"99999.1.1.1", "", ""},
      {"10.1", M, ""},
      {"localhost", M, ""},
      {"mail.example.net", M, ""},
      {"1.2.3.4a", M, ""},
      {"1 .2.3.4", M, ""},
      {"", M, ""},
      {M, M, ""},
      {"1.2.3.4:80", M, ""},
      {"http://1.2.3.4", M, ""},
      {"\t1.2.3.4", M, ""},                         // only spaces are trimmed
      {"000001.2.3.4", "1.2.3.4", "1.2.3.4"},       // any number of leading zeros
      {"1.2.3.99999999999999999999", "", ""},        // huge part, no overflow
      {"...", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateTarget(c.input), c.target) << "target: '" << c.input << "'";
    EXPECT_EQ(ValidateAddress(c.input), c.strict) << "strict: '" << c.input << "'";
  }
}

TEST(AddressRules, PadOctetTextPrefixesTheTextNotTheValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "000"}, {"9", "009"}, {"10", "010"}, {"99", "099"}, {"100", "100"},
      {"255", "255"}, {"05", "0005"}, {"010", "0010"}, {"300", "300"}};
  // The value sets the number of zeros, and the text itself is kept. "05" has value 5, which is
  // below 10, so two zeros go in front to give "0005". "010" has value 10 and gets one zero.
  for (const auto& [in, out] : cases) EXPECT_EQ(PadOctetText(in), out) << in;
}

TEST(AddressRules, AddressSortKey) {
  // Each of the first four parts is padded to three digits and the dots are dropped. So comparing
  // keys as text orders the addresses by number.
  EXPECT_EQ(AddressSortKey("192.168.1.10"), "192168001010");
  EXPECT_EQ(AddressSortKey("10.0.0.5"), "010000000005");
  EXPECT_EQ(AddressSortKey("host-b"), "host-b");
  // A text that is not digits and dots, such as a name or an "=" group, is its own key.
  EXPECT_EQ(AddressSortKey("=10.0.0.1" + std::string(40, ' ') + "10.0.0.9"),
            "=10.0.0.1" + std::string(40, ' ') + "10.0.0.9");
  EXPECT_EQ(AddressSortKey("1.2.3.4.5"), "001002003004");  // parts past the fourth ignored
  EXPECT_EQ(AddressSortKey("1.2.3.300"), "001002003300");
  // Digits and dots that are no four-part number: the key cannot be computed.
  for (const char* bad : {"1.2.3", "1..2.3.4", "1.2.3.40000", "1.2.3."})
    EXPECT_FALSE(AddressSortKey(bad).has_value()) << bad;
}

TEST(AddressRules, SortAddressEntriesOrdersNumbersThenNames) {
  std::vector<std::string> v = {"10.0.0.5", "9.1.1.1", "host-b", "192.168.0.1", "Host-a"};
  ASSERT_TRUE(SortAddressEntries(v));
  EXPECT_EQ(v, (std::vector<std::string>{"9.1.1.1", "10.0.0.5", "192.168.0.1", "Host-a", "host-b"}));

  std::vector<std::string> groups = {"=9.0.0.1" + std::string(40, ' ') + "9.0.0.9",
                                     "=10.0.0.1" + std::string(40, ' ') + "10.0.0.9"};
  ASSERT_TRUE(SortAddressEntries(groups));
  // Groups are keyed by their text, so "=10..." comes first, as '1' is below '9'.
  EXPECT_EQ(groups[0].substr(0, 9), "=10.0.0.1");
}

TEST(AddressRules, SortFailsOnABadEntryButNotForASingleEntry) {
  std::vector<std::string> v = {"1.2.3", "10.0.0.1"};
  EXPECT_FALSE(SortAddressEntries(v));
  std::vector<std::string> single = {"1.2.3"};
  // A single entry is accepted even though its key cannot be computed.
  EXPECT_TRUE(SortAddressEntries(single));
}

TEST(AddressRules, TargetAddressReadsEveryPartAsDecimal) {
  // 192, 168, 1 and 10 give 0xC0, 0xA8, 0x01 and 0x0A.
  EXPECT_EQ(TargetAddress("192.168.001.010"), IpAddress::V4(0xC0A8010Au));  // not octal 192.168.1.8
  EXPECT_EQ(TargetAddress("127.0.0.1"), IpAddress::V4(0x7F000001u));
  EXPECT_EQ(TargetAddress(" 10.0.0.1 "), IpAddress::V4(0x0A000001u));
  for (const char* bad : {"1.2.3.300", "1.2.3", "localhost", "0x7f.0.0.1", "10.1", "",
                          "255.255.255.255"})
    EXPECT_FALSE(TargetAddress(bad).has_value()) << bad;
  EXPECT_EQ(DottedText(0xC0A8010Au), "192.168.1.10");
}

TEST(AddressRules, TargetAddressOfEitherFamilyTable) {
  struct Case {
    std::string text;
    std::string address;  // its ToString(); empty: none
  };
  // IPv6 text comes back in its short lower-case form, and a zone after % is kept. A second "::",
  // trailing text, a leading tab, a port or brackets give no address.
  const Case cases[] = {
      {"10.0.0.1", "10.0.0.1"},          {" 010.000.000.001 ", "10.0.0.1"}, {"1.2.3.300", ""},
      {"255.255.255.255", ""},           {"0.0.0.0", "0.0.0.0"},            {"localhost", ""},
      {"", ""},                          {"fd77:1::2", "fd77:1::2"},        {"  fd77:1::2 ", "fd77:1::2"},
      {"FD77:1:0:0::2", "fd77:1::2"},    {"::ffff:10.0.0.1", "::ffff:10.0.0.1"},
      {"fe80::1%eth0", "fe80::1%eth0"},  {"fd77::1::2", ""},                {"fd77:1::2 x", ""},
      {"\tfd77::1", ""},                 {"10.0.0.1:80", ""},               {"[::1]", ""},
  };
  for (const Case& c : cases) {
    const std::optional<IpAddress> address = TargetAddressOfEitherFamily(c.text);
    EXPECT_EQ(address ? address->ToString() : "", c.address) << "[" << c.text << "]";
  }
}

// The loaders' sort: a bad entry takes its own text as key instead of failing.
TEST(AddressRules, SortListEntriesSortsABadEntryByItsText) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      // Keys 010000000002, "1.2.3", 010000000001: '0' < '1'.
      {{"10.0.0.2", "1.2.3", "10.0.0.1"}, {"10.0.0.1", "10.0.0.2", "1.2.3"}},
      // "1.2.3" against 192168000001: '.' (0x2E) < '9'.
      {{"192.168.0.1", "1.2.3", "host"}, {"1.2.3", "192.168.0.1", "host"}},
      {{"1..2.3.4", "1.2.3"}, {"1..2.3.4", "1.2.3"}},
      {{"1.2.3"}, {"1.2.3"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    auto v = c.in;
    SortListEntries(v);
    EXPECT_EQ(v, c.out);
  }
}

// Entries with distinct keys of every kind: addresses with and without leading zeros,
// names, groups, bad digits-and-dots entries, bytes above 0x7F.
std::vector<std::string> MixedEntries(std::size_t n, unsigned seed) {
  std::vector<std::string> v;
  unsigned x = seed;
  // A fixed linear congruential step, so each seed gives the same list on every run. Bits 8 to 23
  // of the state are the random value.
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 8) & 0xFFFF; };
  for (std::size_t i = 0; i < n; ++i) {
    unsigned r = next();
    // Six kinds in turn. The index i goes into each entry so that keys differ. Kind 4 has only
    // three parts, so its key cannot be computed.
    switch (i % 6) {
      case 0: v.push_back(std::to_string(r % 256) + "." + std::to_string(i % 256) + "." +
                          std::to_string(i / 256) + ".1"); break;
      case 1: v.push_back("0" + std::to_string(r % 100) + "." + std::to_string(i % 256) + ".0." +
                          std::to_string(i / 256)); break;
      case 2: v.push_back((r % 2 ? "Host-" : "host-") + std::to_string(i)); break;
      case 3: v.push_back(std::to_string(i) + ".0.0.1" + std::string(40, ' ') + "9.9.9.9"); break;
      case 4: v.push_back(std::to_string(r) + "." + std::to_string(i) + ".7"); break;
      default: v.push_back("\xe9t\xe9-" + std::to_string(i)); break;
    }
  }
  return v;
}

// The order the lenient sort must keep: the key where there is one, otherwise the text itself.
std::string KeyOrText(const std::string& e) { return AddressSortKey(e).value_or(e); }

TEST(AddressRules, SortListEntriesShortAndLongListsAgreeWithTheExchangeSort) {
  // Sizes run from a pair to a thousand, with 255, 256 and 257 among them, and each size is also
  // its seed.
  for (std::size_t n : {2u, 7u, 255u, 256u, 257u, 1000u}) {
    auto entries = MixedEntries(n, static_cast<unsigned>(n));
    auto sorted = entries;
    SortListEntries(sorted);
    // Nothing lost or added.
    auto a = entries, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    // Both copies are sorted as plain text and compared, which shows the sort only reorders
    // entries.
    ASSERT_EQ(a, b) << n;
    for (std::size_t i = 1; i < sorted.size(); ++i)
      ASSERT_LE(KeyOrText(sorted[i - 1]), KeyOrText(sorted[i])) << n << " at " << i;
    // Without bad entries, exactly what the exchange sort gives.
    std::vector<std::string> good;
    for (const auto& e : entries)
      if (AddressSortKey(e)) good.push_back(e);
    // With distinct keys, only one order is possible, so the two sorts must agree entry for entry.
    auto lenient = good, exchange = good;
    SortListEntries(lenient);
    ASSERT_TRUE(SortAddressEntries(exchange));
    EXPECT_EQ(lenient, exchange) << n;
  }
}

TEST(AddressRules, SortListEntriesKeepsEqualKeysInALongList) {
  // 1.2.3.4 and 1.2.3.4.5 share a key; a long list keeps them in their first order.
  std::vector<std::string> v = MixedEntries(600, 3);
  v.push_back("1.2.3.4.5");
  v.push_back("1.2.3.4");
  v.push_back("1.2.3.4.5");
  SortListEntries(v);
  // find returns the first of the three, and the next two checks need them next to each other.
  auto first = std::find(v.begin(), v.end(), "1.2.3.4.5");
  ASSERT_NE(first, v.end());
  EXPECT_EQ(*(first + 1), "1.2.3.4");
  EXPECT_EQ(*(first + 2), "1.2.3.4.5");
}

}  // namespace
}  // namespace korvane
