#include "core/ping_instance.h"


#include "core/text_trim.h"

namespace korvane {
namespace {
// A twips value as a single-precision number prints with six significant digits: whole
// below a million, else "d.ddddde+XX" with trailing zeros dropped. A tie in the seventh
// digit rounds up, as the window's number formatting does (printf's "%g" would round it
// to even).
std::string SingleText(int value) {
  const auto exact = static_cast<long long>(static_cast<float>(value));  // a whole number
  const std::string sign = exact < 0 ? "-" : "";
  unsigned long long magnitude = static_cast<unsigned long long>(exact < 0 ? -exact : exact);
  if (magnitude < 1000000) return sign + std::to_string(magnitude);
  int exponent = 0;
  unsigned long long scale = 1;
  while (magnitude / scale >= 1000000) {
    scale *= 10;
    ++exponent;
  }
  unsigned long long digits = magnitude / scale;  // the six significant digits
  if ((magnitude % scale) * 2 >= scale && ++digits == 1000000) {
    digits = 100000;
    ++exponent;
  }
  std::string mantissa = std::to_string(digits);
  mantissa.insert(1, ".");
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  if (mantissa.back() == '.') mantissa.pop_back();
  std::string power = std::to_string(exponent + 5);
  if (power.size() < 2) power.insert(0, "0");
  return sign + mantissa + "e+" + power;
}
}  // namespace

std::string InstanceCommandLine(std::string_view target, int leftTwips, int topTwips) {
  return std::string(target) + "," + SingleText(leftTwips) + "," + SingleText(topTwips);
}

std::optional<std::string> InstanceTarget(std::string_view commandLine) {
  std::string_view line = SpaceTrimmed(commandLine);
  if (line.empty()) return std::nullopt;
  return std::string(line.substr(0, line.find(',')));
}

}  // namespace korvane
