#pragma once
// What a scan learnt about one address, as figures: what the sweep hands over for each
// row without going through text. The grid and the exports still make their texts from
// the row's text fields; JSON reads the figures, which keep the microseconds.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

enum class ScanOutcome : std::uint8_t {
  Alive,  // an answer came
  Dead,   // none came: time-out, or an ICMP error or a local failure (Status, Reason)
};

struct ScanResult {
  std::int32_t Row = -1;                  // row of the scan table
  std::string Address;                    // the row's address, as the table holds it
  ScanOutcome Outcome = ScanOutcome::Dead;
  std::int64_t RttUs = -1;                // Alive: round trip in microseconds; -1 when none was measured
  std::int32_t Ttl = -1;                  // Alive: time-to-live of the answer
  std::int32_t Status = 0;                // Dead: EchoStatus code of what ended the echo
  std::string Via;                        // Alive: how it was learnt ("echo", "arp", "tcp:443", "tcp-rst:22")
  std::string Reason;                     // Dead: "timeout", "host unreachable", ...
  std::string Name;                       // reverse name, or empty
  std::string Mac;                        // "00-1A-2B-3C-4D-5E", or empty
};

// A name as a row field holds it: clean UTF-8 (CleanNetworkText: a control character,
// which could move a terminal's cursor or end a line, becomes "?", a byte that is no
// UTF-8 U+FFFD), and a "," (which would shift the fields after it in a report or a
// comma-separated export) becomes "?" too.
std::string RowFieldText(std::string_view text);

}  // namespace korvane
