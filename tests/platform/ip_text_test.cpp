// The address type's text against the C library's: random texts from the characters an
// address is written with are read as inet_pton reads them, and every address is
// written as inet_ntop writes it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/ip_address.h"

namespace korvane {
namespace {

std::optional<std::array<std::uint8_t, 16>> LibcRead6(const std::string& text) {
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

std::string LibcWrite6(const std::array<std::uint8_t, 16>& bytes) {
  char text[INET6_ADDRSTRLEN];
  return ::inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
}

TEST(IpText, ReadsIpv6AsInetPtonDoes) {
  std::mt19937 random(20261213);
  const std::string alphabet = "0123456789abcdefABCDEF:::::...";
  int accepted = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    const std::optional<std::array<std::uint8_t, 16>> libc = LibcRead6(text);
    const std::optional<IpAddress> ours = ParseIpv6(text);
    ASSERT_EQ(ours.has_value(), libc.has_value()) << text;
    if (!libc) continue;
    ++accepted;
    ASSERT_EQ(ours->V6Bytes(), *libc) << text;
  }
  EXPECT_GT(accepted, 1000);  // the random texts reach the accepting paths, not only refusals
}

TEST(IpText, WritesIpv6AsInetNtopDoes) {
  std::mt19937 random(7);
  for (int n = 0; n < 100000; ++n) {
    std::array<std::uint8_t, 16> bytes{};
    // Mostly zero groups, so the runs that "::" compresses and the dotted tails come up.
    for (int group = 0; group < 8; ++group) {
      const unsigned pick = random() % 4;
      const unsigned value = pick == 0 ? random() & 0xffff : pick == 1 ? 0xffff * (random() % 2) : 0;
      bytes[2 * group] = static_cast<std::uint8_t>(value >> 8);
      bytes[2 * group + 1] = static_cast<std::uint8_t>(value);
    }
    ASSERT_EQ(IpAddress::V6(bytes).ToString(), LibcWrite6(bytes));
  }
}

TEST(IpText, ReadsDottedAsInetPtonDoesExceptLeadingZeros) {
  std::mt19937 random(11);
  const std::string alphabet = "0123456789....";
  for (int n = 0; n < 100000; ++n) {
    std::string text;
    const int length = 1 + static_cast<int>(random() % 16);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    in_addr libc{};
    const bool libcReads = ::inet_pton(AF_INET, text.c_str(), &libc) == 1;
    const std::optional<IpAddress> ours = ParseDottedV4(text);
    // The one difference: a part written with leading zeros ("010") is decimal here,
    // and refused by inet_pton.
    if (libcReads) {
      ASSERT_TRUE(ours) << text;
      ASSERT_EQ(ours->V4Value(), ntohl(libc.s_addr)) << text;
    } else if (ours) {
      ASSERT_NE(text.find('0'), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace korvane
