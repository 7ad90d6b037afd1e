/*
 * Keeps one session's running counts in PingStats and turns them into the panel, tooltip and
 * summary texts. RecordEcho counts an echo as sent first, then hands it to RecordReply or
 * RecordLoss. Received is always derived as Sent minus Lost. Exact keeps the microsecond times
 * that the panel prefers to the whole-millisecond fields once a reply has come.
 */
#include "core/ping_stats.h"

#include <cmath>
#include <cstdint>

namespace korvane {

// Cuts or pads to exactly width characters: "abc" at width 5 gives "abc  ".
std::string FixedText(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

void PingStats::Reset() { *this = PingStats{}; }

void PingStats::RecordReply(std::int32_t rttMs, std::int32_t ttl) {
  TimeSum += rttMs;
  if (rttMs > MaxTime) MaxTime = rttMs;
  if (rttMs < MinTime) MinTime = rttMs;
  TtlSum += ttl;
  // This relies on Sent already counting this echo, so the first reply divides by 1 and not 0. For
  // example, replies of 3 and 4 ms with nothing lost give floor(7/2) = 3.
  double received = Sent - Lost;
  AvgTime = static_cast<std::int32_t>(std::floor(TimeSum / received));
  AvgTtl = static_cast<std::int32_t>(std::floor(TtlSum / received));
}

void PingStats::RecordLoss() { Lost += 1; }

void PingStats::RecordEcho(const EchoOutcome& outcome) {
  Sent += 1;
  if (outcome.Replied()) {
    // A reply measured at 0 ms or less is counted as 1 ms here. Exact still gets the measured
    // microseconds.
    RecordReply(outcome.RoundTripMs <= 0 ? 1 : outcome.RoundTripMs, outcome.Ttl);
    Exact.Add(outcome.RoundTripMicros);
  } else
    RecordLoss();
}

void ReplyRecord::Clear() {
  // The line goes back to 100 spaces, the fixed width a fresh record has.
  LineText.assign(100, ' ');
  SeqNumber = RoundTripMs = ReplyTtl = 0;
}

void ReplyRing::ClearSlots(int first, int last) {
  // Both ends are included. Indexing goes through at(), so an index outside 0 to 1000 throws
  // std::out_of_range instead of writing past the array.
  for (int i = first; i <= last; ++i) (*this)[i].Clear();
}

std::optional<std::string> LossRateText(const PingStats& stats) {
  if (stats.Sent <= 0) return std::nullopt;
  // Exact integer arithmetic: the ratio in ten-thousandths, halves to even.
  auto sent = static_cast<std::uint64_t>(stats.Sent);
  auto scaled = static_cast<std::uint64_t>(stats.Lost) * 10000u;
  std::uint64_t q = scaled / sent, rem = scaled % sent;
  // This rounds half to even. With 1 lost of 3 sent, q is 3333 and the text is "33.33". With 3
  // lost of 20000 sent, q is 1 with an exact half left over, so odd q rounds to 2, giving "0.02".
  if (2 * rem > sent || (2 * rem == sent && (q & 1u))) ++q;
  // q ten-thousandths of a ratio is q hundredths of a percent.
  std::string frac = std::to_string(q % 100);
  if (frac.size() < 2) frac.insert(0, "0");
  return std::to_string(q / 100) + "." + frac;
}

std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

namespace {
// The cast drops any fraction toward zero, which is harmless because the counters hold whole
// numbers.
std::string Whole(double v) { return std::to_string(static_cast<long long>(v)); }
}  // namespace

std::string StatsLabelsText() {
  return JoinCrLf({"Sent:", "Received:", "Lost:", "Loss Rate:", " ", "Min Time:", "Max Time:",
                   "Avg Time:", "Avg TTL:", " ", " ", "Host:"});
}

std::string PanelTimeText(double micros) {
  const std::int64_t whole = WholeMillisShown(micros);
  return whole < 1 ? std::string("<1 ms") : std::to_string(whole) + " ms";
}

std::string StatsPanelText(const PingStats& s, const std::string& hostText) {
  // A MinTime of 9999 shows as a blank. The whole-ms fields are used until Exact counts a reply,
  // and the optional minimum, maximum and average are read only after that check.
  std::string minText = s.MinTime == 9999 ? std::string(" ") : std::to_string(s.MinTime) + " ms";
  std::string maxText = std::to_string(s.MaxTime) + " ms", avgText = std::to_string(s.AvgTime) + " ms";
  if (s.Exact.Count > 0) {
    minText = PanelTimeText(*s.Exact.Min());
    maxText = PanelTimeText(*s.Exact.Max());
    avgText = PanelTimeText(*s.Exact.Avg());
  }
  return JoinCrLf({Whole(s.Sent), Whole(s.Sent - s.Lost), Whole(s.Lost),
                   LossRateText(s).value_or("0.00") + " %", " ", minText, maxText, avgText,
                   std::to_string(s.AvgTtl), " ", " ", hostText});
}

std::string StatsPanelTip(const PingStats& s) {
  // Before the first reply there is no exact figure, so the tooltip is empty.
  if (s.Exact.Count == 0) return {};
  return "Min Time: " + MillisText(*s.Exact.Min()) + " ms\nMax Time: " + MillisText(*s.Exact.Max()) +
         " ms\nAvg Time: " + MillisText(*s.Exact.Avg()) + " ms";
}

std::vector<std::string> SummaryLines(const PingStats& s) {
  // With nothing sent, LossRateText gives nullopt and the line reads "0.00 %".
  std::string loss = LossRateText(s).value_or("0.00");
  return {
      "Host:   " + FixedText(s.Host, 255),
      // An IPv4 address fits the fixed 15 places; an IPv6 one (up to 39, and a zone) is
      // shown whole.
      "IP:   " + (s.Target.find(':') == std::string::npos ? FixedText(s.Target, 15) : s.Target),
      " ",
      "Sent:   " + Whole(s.Sent),
      "Received:   " + Whole(s.Sent - s.Lost),
      "Lost:   " + Whole(s.Lost),
      "Loss Rate:   " + loss + " %",
      " ",
      "Min Time:   " + std::to_string(s.MinTime) + " ms",
      "Max Time:   " + std::to_string(s.MaxTime) + " ms",
      "Avg Time:   " + std::to_string(s.AvgTime) + " ms",
      "Avg TTL:   " + std::to_string(s.AvgTtl),
  };
}

}  // namespace korvane
