/*
 * Checks the address rules on tables of input and expected text. ValidateTarget normalises a
 * dotted quad, gives empty text for digits and dots of the wrong shape, and gives the invalid
 * marker for anything else. ValidateAddress accepts only the valid quads. The sort tests show
 * numeric entries ordered by their padded key before all others, with entries that are no plain
 * address compared as text.
 */
#include "core/address_rules.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The marker held as a string so that table cells can be compared with it.
const std::string M(InvalidAddressMarker);

struct CheckCase {
  // target is what ValidateTarget should return and strict is what ValidateAddress should return;
  // empty means rejected.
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

// Padding depends on the value, not the text's length: "05" has value 5, below 10, so two zeros go
// before the text, giving "0005".
TEST(AddressRules, PadOctetTextPrefixesTheTextNotTheValue) {
  const std::pair<std::string, std::string> cases[] = {
      {"0", "000"}, {"9", "009"}, {"10", "010"}, {"99", "099"}, {"100", "100"},
      {"255", "255"}, {"05", "0005"}, {"010", "0010"}, {"300", "300"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(PadOctetText(in), out) << in;
}

TEST(AddressRules, AddressSortKey) {
  EXPECT_EQ(AddressSortKey("192.168.1.10"), "192168001010");
  EXPECT_EQ(AddressSortKey("10.0.0.5"), "010000000005");
  EXPECT_EQ(AddressSortKey("host-b"), "host-b");
  // An entry that starts with "=" is no address, so its key is the text unchanged.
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

  // Both entries are keyed as text, and "=1" sorts before "=9", so the ten group comes first.
  std::vector<std::string> groups = {"=9.0.0.1" + std::string(40, ' ') + "9.0.0.9",
                                     "=10.0.0.1" + std::string(40, ' ') + "10.0.0.9"};
  ASSERT_TRUE(SortAddressEntries(groups));
  EXPECT_EQ(groups[0].substr(0, 9), "=10.0.0.1");
}

TEST(AddressRules, SortFailsOnABadEntryButNotForASingleEntry) {
  std::vector<std::string> v = {"1.2.3", "10.0.0.1"};
  EXPECT_FALSE(SortAddressEntries(v));
  // With one entry nothing is compared, so a bad entry is not found.
  std::vector<std::string> single = {"1.2.3"};
  EXPECT_TRUE(SortAddressEntries(single));
}

TEST(AddressRules, EchoAddressValueReadsEveryPartAsDecimal) {
  EXPECT_EQ(EchoAddressValue("192.168.001.010"), 0xC0A8010Au);  // not octal 192.168.1.8
  EXPECT_EQ(EchoAddressValue("127.0.0.1"), 0x7F000001u);
  EXPECT_EQ(EchoAddressValue(" 10.0.0.1 "), 0x0A000001u);
  // The all-255 address is rejected here even though each part is in range.
  for (const char* bad : {"1.2.3.300", "1.2.3", "localhost", "0x7f.0.0.1", "10.1", "",
                          "255.255.255.255"})
    EXPECT_FALSE(EchoAddressValue(bad).has_value()) << bad;
  EXPECT_EQ(DottedText(0xC0A8010Au), "192.168.1.10");
}

}  // namespace
}  // namespace korvane
