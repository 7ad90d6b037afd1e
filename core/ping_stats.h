#pragma once
// Statistics of one ping session and the fixed-size line records of its transcript.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/echo_status.h"
#include "core/rtt_stats.h"

namespace korvane {

// Pads with spaces or cuts so the text is exactly `width` characters.
std::string FixedText(std::string_view text, std::size_t width);

// The current or last session. Times in milliseconds; counters are whole numbers kept
// in doubles so that they never overflow in a session that runs for years.
struct PingStats {
  std::string Target = std::string(15, ' ');  // probed address, fixed 15 characters
  std::string Host = std::string(255, ' ');   // fixed 255 characters; left blank
  std::int32_t AvgTime = 0;   // mean RTT of successful replies, rounded down
  std::int32_t MinTime = 0;   // smallest RTT; 9999 from session start to first reply
  std::int32_t MaxTime = 0;   // largest RTT; 0 until the first reply
  std::int32_t AvgTtl = 0;    // mean TTL of successful replies, rounded down
  double Sent = 0;            // echoes sent
  double TimeSum = 0;         // sum of RTTs of successful replies
  double TtlSum = 0;          // sum of TTLs of successful replies
  double Lost = 0;            // echoes without a successful reply
  // The successful replies' times in microseconds, as the echo measured them (the
  // whole-ms fields above count a reply under a millisecond as 1 ms): the panel's
  // minimum, average and maximum, the same figures the latency graph shows.
  RttTotals Exact;

  void Reset();                                        // everything back to blank/zero
  void RecordReply(std::int32_t rttMs, std::int32_t ttl);  // after Sent was counted
  void RecordLoss();                                   // after Sent was counted
  // Counts one echo: a reply (one under a millisecond counts as one) or a loss.
  void RecordEcho(const EchoOutcome& outcome);
  double Received() const { return Sent - Lost; }
};

// One transcript line with the numbers of its echo.
struct ReplyRecord {
  std::string LineText = std::string(100, ' ');  // the printed line, fixed 100 characters
  std::int32_t SeqNumber = 0;    // sequence number of the echo
  std::int32_t RoundTripMs = 0;  // RTT field of the reply record as the echo left it
  std::int32_t ReplyTtl = 0;     // TTL field of the reply record as the echo left it
  void Clear();
};

// The records of the current transcript page; allocated once and reused page by page.
class ReplyRing {
 public:
  static constexpr int Size = 1001;
  ReplyRecord& operator[](int index) { return slots_.at(static_cast<std::size_t>(index)); }
  const ReplyRecord& operator[](int index) const { return slots_.at(static_cast<std::size_t>(index)); }
  void ClearSlots(int first, int last);  // inclusive
 private:
  std::array<ReplyRecord, Size> slots_{};
};

// 100 x Lost/Sent rounded to four decimals (halves to even), as "0.00" text
// ("33.33"). nullopt when nothing was sent.
std::optional<std::string> LossRateText(const PingStats& stats);

// The twelve lines of the values column, joined by CR LF. Once a reply came, the three
// times are the exact ones in whole milliseconds as the graph's figures read, and "<1 ms"
// under one millisecond (where the whole-ms fields would say 1 ms).
std::string StatsPanelText(const PingStats& stats, const std::string& hostText);
// A time of the values column from its exact figure: "<1 ms", "12 ms".
std::string PanelTimeText(double micros);
// The exact minimum, maximum and average in milliseconds with three decimals, one per
// line (the tooltip of the values column); empty before the first reply.
std::string StatsPanelTip(const PingStats& stats);

// The twelve labels of the statistics panel, joined by CR LF.
std::string StatsLabelsText();

// The twelve summary lines. Before the first echo there is no loss rate; the line then
// reads "0.00 %" (callers that must not report such a session check Sent first).
std::vector<std::string> SummaryLines(const PingStats& stats);

// Text with lines joined by CR LF and no line end after the last.
std::string JoinCrLf(const std::vector<std::string>& lines);

}  // namespace korvane
