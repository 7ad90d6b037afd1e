#pragma once
// Texts and rules of the probe settings and the ping log.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ping_stats.h"

namespace korvane {

// Size typed or picked in a box of the rotating-mode dialog: the number at the start of
// the text (leading spaces skipped, digits with an optional decimal part), rounded
// halves to even; 32 when there is no number. Values too large for 32 bits saturate.
std::int32_t ParseRotationSize(std::string_view text);

// "16/32/64/1024  Bytes"
std::string RotationMenuCaption(const std::array<std::int32_t, 4>& sizes);

enum class LogMode { None, All, Timeouts, Successes };

// Whether a transcript line goes to the log in this mode. The time-out test looks for
// "timed  out" with two spaces, which only the time-out status text has.
bool LogLinePasses(LogMode mode, std::string_view line);

// The line as logged: the transcript record with its leading spaces removed and the
// padding to 100 characters kept.
std::string LogLineText(std::string_view lineText);

// Lines written when a logged session stops: 62 dashes, the summary, three " ".
std::vector<std::string> LogClosingBlock(const PingStats& stats);

// Proposed log file name for a target: "Ping_" and the target with "." as "_".
std::string ProposedLogName(std::string_view target);

}  // namespace korvane
