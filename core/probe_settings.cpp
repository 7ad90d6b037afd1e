/*
 * Builds payload strings and captions from the probe settings, and decides which ping lines reach
 * the log and how they read. Payloads are runs of the first PayloadUnit character. SizeRepeat
 * turns a menu size into a count of units, RotationPayloads multiplies that count by the unit
 * length for each of the four rotation slots, and ParseRotationSize turns a dialog box's text into
 * such a size. The log helpers filter by EchoStatus, strip leading spaces and build the closing
 * block around SummaryLines.
 */
#include "core/probe_settings.h"

#include <cmath>
#include <limits>

#include "core/echo_status.h"

namespace korvane {

std::string FixedPayload(std::size_t bytes) { return std::string(bytes, PayloadUnit[0]); }

// Each offered size maps to its count of 16-byte PayloadUnit copies, e.g. 16000 → 1000. Any other
// size gives 0, so that slot's payload comes out empty.
int SizeRepeat(int size) {
  switch (size) {
    case 16: return 1;
    case 32: return 2;
    case 64: return 4;
    case 128: return 8;
    case 256: return 16;
    case 512: return 32;
    case 1024: return 64;
    case 2048: return 128;
    case 4096: return 256;
    case 8192: return 512;
    case 16000: return 1000;
    case 32000: return 2000;
    default: return 0;
  }
}

std::array<std::string, 4> RotationPayloads(const std::array<std::int32_t, 4>& sizes) {
  std::array<std::string, 4> payloads;
  for (std::size_t i = 0; i < sizes.size(); ++i)
    payloads[i] = FixedPayload(PayloadUnit.size() * static_cast<std::size_t>(SizeRepeat(sizes[i])));
  return payloads;
}

std::int32_t ParseRotationSize(std::string_view text) {
  // Kept by hand: from_chars reads "1e3" and "inf", and makes "3.49999999999999999" 3.5 before the rounding.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Only digits and one '.' are read and no sign is taken, so the value is never negative.
  double value = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      value += (text[i] - '0') * scale;
      any = true;
    }
  }
  // No digit at all, as in "" or "abc", falls back to 32 bytes.
  if (!any) return 32;
  // Traces: "64.5" → 64, "65.5" → 66, " 128abc" → 128.
  double rounded = std::nearbyint(value);  // default rounding: halves to even
  // Saturates before the cast, which could not hold a value this large.
  if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  auto size = static_cast<std::int32_t>(rounded);
  // A size that rounds to 0, such as "0.4", also falls back to 32.
  return size == 0 ? 32 : size;
}

std::string RotationMenuCaption(const std::array<std::int32_t, 4>& sizes) {
  std::string out;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i) out += '/';
    out += std::to_string(sizes[i]);
  }
  return out + "  Bytes";
}

bool LogLinePasses(LogMode mode, std::int32_t status) {
  bool timedOut = status == EchoStatus::TimedOut;
  switch (mode) {
    case LogMode::All: return true;
    case LogMode::Timeouts: return timedOut;
    case LogMode::Successes: return !timedOut;
    case LogMode::None: return false;
  }
  // Reached only for a value outside the four enumerators.
  return false;
}

std::string LogLineText(std::string_view lineText) {
  // All-space or empty text gives an empty line.
  std::size_t first = lineText.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(lineText.substr(first));
}

std::vector<std::string> LogClosingBlock(const PingStats& stats) {
  std::vector<std::string> lines{std::string(62, '-')};
  for (auto& l : SummaryLines(stats)) lines.push_back(std::move(l));
  lines.insert(lines.end(), 3, " ");
  return lines;
}

std::string ProposedLogName(std::string_view target) {
  std::string name = "Ping_" + std::string(target);
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

}  // namespace korvane
