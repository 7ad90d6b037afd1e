/*
 * Channel linearises one sRGB byte, RelativeLuminance weights three, and ContrastRatio compares
 * two luminances.
 */
#include "core/contrast.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {
double Channel(std::uint32_t value) {
  // Only the low byte counts, so callers shift the wanted channel down first.
  const double c = static_cast<double>(value & 0xFF) / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
}  // namespace

double RelativeLuminance(std::uint32_t rgb) {
  return 0.2126 * Channel(rgb >> 16) + 0.7152 * Channel(rgb >> 8) + 0.0722 * Channel(rgb);
}

double ContrastRatio(std::uint32_t a, std::uint32_t b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t BetterTextColour(std::uint32_t background, std::uint32_t first, std::uint32_t second) {
  // On a tie the first colour wins.
  return ContrastRatio(background, first) >= ContrastRatio(background, second) ? first : second;
}

}  // namespace korvane
