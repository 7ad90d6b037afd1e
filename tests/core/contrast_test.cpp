#include "core/contrast.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct Pair {
  std::uint32_t a, b;
  double ratio;
};

// Reference figures from the guidelines' own formula, worked by hand to two places.
TEST(Contrast, RatiosOfKnownPairs) {
  const Pair pairs[] = {
      {0x000000, 0xFFFFFF, 21.0},  {0xFFFFFF, 0x000000, 21.0}, {0x777777, 0x777777, 1.0},
      {0x767676, 0xFFFFFF, 4.54},  // the lightest grey that passes on white
      {0x0000FF, 0xFFFFFF, 8.59},  {0xFF0000, 0xFFFFFF, 4.00}, {0x00FF00, 0x000000, 15.3},
      {0x404040, 0x353535, 1.18},
  };
  for (const Pair& p : pairs) EXPECT_NEAR(ContrastRatio(p.a, p.b), p.ratio, 0.01 * p.ratio) << std::hex << p.a << " " << p.b;
}

TEST(Contrast, BetterTextColourPicksTheReadableOne) {
  EXPECT_EQ(BetterTextColour(0x353535, 0x404040, 0xFFFFFF), 0xFFFFFFu);  // dark header
  EXPECT_EQ(BetterTextColour(0xEFEFEF, 0x404040, 0xFFFFFF), 0x404040u);  // light header
}

}  // namespace
}  // namespace korvane
