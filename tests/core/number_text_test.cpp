/*
 * Checks that FixedText and ShortestText write doubles with a '.' decimal point whatever the
 * process locale is. FixedText is compared with snprintf, first on chosen values and then across a
 * sweep of rounding edges, while the C locale is in force. ShortestText must read back through
 * strtod as the identical double. ProcessLocale then switches to comma-decimal locales for a
 * scope, to show that snprintf changes but neither function does.
 */
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane {
namespace {

// The reference output: snprintf with a runtime precision follows whatever C locale is current,
// and the 400-byte buffer leaves room for large values such as 1e20 written in full.
std::string Printf(double value, int decimals) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Sets a locale for the test's length, as Qt does from the environment at start.
class ProcessLocale {
 public:
  // The current locale's name is copied into a std::string before switching, because the pointer
  // setlocale returns may be overwritten by the next setlocale call. ok_ records whether the
  // requested locale exists, since setlocale returns null otherwise.
  explicit ProcessLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) { ok_ = std::setlocale(LC_ALL, name); }
  // Restores the saved locale so later tests run under it again.
  ~ProcessLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_ = false;
};

TEST(NumberText, FixedRoundsAsPrintfDoesInTheCLocale) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // Exact binary halves such as 2.5 and -0.25 go to the even digit, as printf rounds them.
  const Case cases[] = {{0.045, 3, "0.045"}, {2.5, 0, "2"}, {3.5, 0, "4"}, {0.0005, 3, "0.001"},
                        {1e6 / 3, 6, "333333.333333"}, {-0.25, 1, "-0.2"}, {0, 2, "0.00"},
                        {100, 2, "100.00"}, {1e20, 0, "100000000000000000000"}};
  for (const Case& c : cases) EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value;
  // And over a sweep of values that land near every rounding edge.
  for (int i = 0; i < 20000; ++i) {
    // The value steps by 0.0005 across decimal halves, with a small nudge that grows with i.
    // ASSERT stops at the first mismatch rather than reporting tens of thousands of failures.
    const double value = i * 0.0005 + i * 1e-9;
    for (int decimals : {0, 2, 3, 6}) ASSERT_EQ(FixedText(value, decimals), Printf(value, decimals)) << value;
  }
}

TEST(NumberText, ShortestReadsBackAsTheSameNumber) {
  for (double value : {0.1, 1.0 / 3, 1e-7, 123456.789, 1e20, -2.5}) {
    const std::string text = ShortestText(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    EXPECT_EQ(text.find(','), std::string::npos) << text;
  }
  EXPECT_EQ(ShortestText(0.1), "0.1");
}

// printf follows the process's locale; these never do.
TEST(NumberText, CommaDecimalLocalesChangeNothing) {
  int tried = 0;
  for (const char* name : {"de_DE.UTF-8", "tr_TR.UTF-8"}) {
    ProcessLocale locale(name);
    if (!locale.ok()) continue;
    ++tried;
    // This first confirms that the locale really changed printf's decimal point; otherwise the two
    // checks below would prove nothing.
    EXPECT_EQ(Printf(0.045, 3), "0,045") << name << ": the locale is not in force";
    EXPECT_EQ(FixedText(0.045, 3), "0.045") << name;
    EXPECT_EQ(ShortestText(1234.5), "1234.5") << name;
  }
  // With no comma-decimal locale available the test is skipped, unless KORVANE_REQUIRE_READERS is
  // set, in which case it fails.
  if (tried == 0) {
    if (std::getenv("KORVANE_REQUIRE_READERS")) FAIL() << "no comma-decimal locale is installed";
    GTEST_SKIP() << "no comma-decimal locale is installed";
  }
}

}  // namespace
}  // namespace korvane
