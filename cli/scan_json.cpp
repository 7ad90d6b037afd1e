#include "cli/scan_json.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/json_text.h"
#include "core/number_text.h"

namespace korvane {
namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
}

// A whole number as a JSON literal (leading zeros dropped); null for anything else.
std::optional<std::string> WholeLiteral(std::string_view text) {
  if (!AllDigits(text)) return std::nullopt;
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string_view::npos ? std::string("0") : std::string(text.substr(first));
}

// The round trip in milliseconds: to the microsecond where the row has it (a sweep),
// whole where only whole milliseconds are known (a worker's report). Made from integers,
// so no locale can change the decimal point.
std::optional<std::string> RttLiteral(const ScanRecord& record) {
  // Alive by the neighbour table alone: no round trip was measured.
  if (record.RttUs < 0 && !record.Via.empty()) return std::nullopt;
  if (record.RttUs < 0) return WholeLiteral(record.PingTime);
  const std::int64_t whole = record.RttUs / 1000, fraction = record.RttUs % 1000;
  std::string text = std::to_string(whole);
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 3 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + '.' + digits;
}

std::optional<std::string> Known(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// Reply (true), no reply (false), or no report at all (nullopt).
std::optional<bool> Answered(const ScanRecord& record) {
  if (AllDigits(record.PingTime)) return true;
  if (record.PingTime == "Dead") return false;
  return std::nullopt;
}

// Why the row reads as it does; nullopt for a row with no report yet.
std::optional<std::string> ReasonOf(const ScanRecord& record, std::optional<bool> alive) {
  if (alive == true) {
    if (record.Via == "arp") return std::string("arp reply");
    if (record.Via.starts_with("tcp-rst:")) return std::string("tcp reset");
    if (record.Via.starts_with("tcp:")) return std::string("tcp connect");
    return std::string("echo reply");
  }
  if (alive == false) return record.Reason.empty() ? std::string("no reply") : record.Reason;
  if (record.PingTime == LostPingTime) return std::string("lost");
  return std::nullopt;
}

}  // namespace

std::string ScanRowJsonLine(int number, const ScanRecord& record, std::string_view vendor) {
  const std::optional<bool> alive = Answered(record);
  const bool replied = alive.value_or(false);
  JsonLine line;
  line
      .Text("type", "host")
      .Number("no", static_cast<double>(number))
      .Text("ip", record.Address)
      .Bool("alive", alive)
      .Number("rtt_ms", replied ? RttLiteral(record) : std::nullopt)
      .Number("ttl", replied ? WholeLiteral(record.Ttl) : std::nullopt)
      .OptionalText("name", Known(record.HostName))
      .OptionalText("mac", Known(record.MacAddress))
      .OptionalText("vendor", Known(vendor));
  line.OptionalText("via", replied ? Known(record.Via.empty() ? std::string("echo") : record.Via) : std::nullopt);
  line.OptionalText("reason", ReasonOf(record, alive));
  return line.Finish();
}

std::string ScanSummaryJsonLine(const ScanTable& snapshot, double elapsedSeconds) {
  // The table ends in an empty row that holds no address.
  const std::size_t rows = snapshot.empty() ? 0 : snapshot.size() - 1;
  int alive = 0, dead = 0, lost = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const std::optional<bool> answered = Answered(snapshot[i]);
    if (!answered) ++lost;
    else if (*answered) ++alive;
    else ++dead;
  }
  const std::string elapsed = FixedText(std::max(0.0, elapsedSeconds), 3);
  return JsonLine()
      .Text("type", "summary")
      .Number("total", static_cast<double>(rows))
      .Number("alive", alive)
      .Number("dead", dead)
      .Number("lost", lost)
      .Number("elapsed_s", std::optional<std::string>(elapsed))
      .Finish();
}

}  // namespace korvane
