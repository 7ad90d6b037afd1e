#pragma once
// Contrast of two colours as the web's accessibility guidelines measure it: relative
// luminance of sRGB, ratio (L1 + 0.05) / (L2 + 0.05), from 1 (same) to 21 (black on
// white). Normal text needs 4.5, large or bold text 3.
#include <cstdint>

namespace korvane {

// Colours as 0xRRGGBB.
double RelativeLuminance(std::uint32_t rgb);
double ContrastRatio(std::uint32_t a, std::uint32_t b);
inline constexpr double TextContrastAA = 4.5;
// Of two text colours, the one that reads better on `background`.
std::uint32_t BetterTextColour(std::uint32_t background, std::uint32_t first, std::uint32_t second);

}  // namespace korvane
