/*
 * Keeps the latency series and round-trip figures in step with one PingSession: each session start
 * clears both, each recorded echo adds to them, and every change emits changed.
 */
#include "monitor/engine/latency_record.h"

#include <algorithm>

namespace korvane {

LatencyRecord::LatencyRecord(PingSession& session, QObject* parent) : QObject(parent) {
  connect(&session, &PingSession::sessionStarted, this, &LatencyRecord::Clear);
  connect(&session, &PingSession::echoRecorded, this, &LatencyRecord::Record);
}

void LatencyRecord::Record(const PingSession::EchoReport& report) {
  // A negative send time is clamped to 0 before the unsigned cast, so -5 becomes 0 instead of
  // wrapping to a huge value.
  const auto sent = static_cast<std::uint64_t>(std::max<std::int64_t>(0, report.SentMs));
  if (report.Outcome.Replied()) {
    series_.AddReply(sent, report.Outcome.RoundTripMicros);
    rtt_.Add(report.Outcome.RoundTripMicros);
  } else {
    series_.AddLoss(sent);  // any status but a reply: never drawn as a time
  }
  emit changed();
}

void LatencyRecord::Clear() {
  series_.Clear();
  rtt_.Reset();
  emit changed();
}

std::string LatencyRecord::StatsLine() const {
  return GraphStatsLine(rtt_, series_.Size(), series_.Losses());
}

}  // namespace korvane
