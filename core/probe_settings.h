#pragma once
// The probe settings of a ping session, how their payloads are made, and the rules of
// the ping log.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ping_stats.h"

namespace korvane {

// What a ping session sends and how often. Start-up values: 600 ms, 32 bytes, 500 ms,
// never stop, no rotation.
struct PingSettings {
  int IntervalMs = 600;              // time between echoes
  std::string Payload = std::string(32, 'X');  // data of the next echo; in the rotating
                                     // mode the session moves it through RotationPayloads
  std::int32_t TimeoutMs = 500;      // how long each echo waits for its reply
  std::int16_t CountLimit = 0;       // echoes after which the session stops; 0 = never
  bool Rotating = false;             // cycle through RotationPayloads, four echoes each
  std::array<std::string, 4> RotationPayloads{};  // the payloads of the rotating mode
};

// Every payload is made of "X" characters; the menu sizes are copies of this unit.
inline constexpr std::string_view PayloadUnit = "XXXXXXXXXXXXXXXX";

// A payload of `bytes` bytes.
std::string FixedPayload(std::size_t bytes);

// Copies of PayloadUnit for a payload size of the rotating mode; 0 for sizes not offered.
int SizeRepeat(int size);

// The four payloads of the rotating mode for four sizes; a size not offered gives an
// empty payload.
std::array<std::string, 4> RotationPayloads(const std::array<std::int32_t, 4>& sizes);

// Size typed or picked in a box of the rotating-mode dialog: the number at the start of
// the text (leading spaces skipped, digits with an optional decimal part), rounded
// halves to even; 32 when there is no number. Values too large for 32 bits saturate.
std::int32_t ParseRotationSize(std::string_view text);

// "16/32/64/1024  Bytes"
std::string RotationMenuCaption(const std::array<std::int32_t, 4>& sizes);

enum class LogMode { None, All, Timeouts, Successes };

// Whether the line of an echo with this status (EchoStatus code) goes to the log in
// this mode. Only a time-out (no reply in time) counts as one; every other outcome,
// failures included, is logged with the successes.
bool LogLinePasses(LogMode mode, std::int32_t status);

// The line as logged: the transcript record with its leading spaces removed and the
// padding to 100 characters kept.
std::string LogLineText(std::string_view lineText);

// Lines written when a logged session stops: 62 dashes, the summary, three " ".
std::vector<std::string> LogClosingBlock(const PingStats& stats);

// Proposed log file name for a target: "Ping_" and the target with "." as "_".
std::string ProposedLogName(std::string_view target);

}  // namespace korvane
