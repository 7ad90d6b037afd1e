#pragma once
// The session's echoes as the latency graph and its statistics line need them: every
// echo from the session start on, with its microsecond time, in a compact series, and
// the session's round-trip figures. Follows one PingSession; starts over with each
// session. QtCore only.
#include <QObject>
#include <string>

#include "core/latency_series.h"
#include "core/rtt_stats.h"
#include "monitor/engine/ping_session.h"

namespace korvane {

class LatencyRecord : public QObject {
  Q_OBJECT
 public:
  explicit LatencyRecord(PingSession& session, QObject* parent = nullptr);

  // One echo as the session reported it; the session's signal calls this.
  void Record(const PingSession::EchoReport& report);
  void Clear();

  const LatencySeries& Series() const { return series_; }
  const RttStats& Rtt() const { return rtt_; }
  // min / avg / max / mdev / p95 in ms with three decimals, and the loss rate.
  std::string StatsLine() const;

 signals:
  void changed();  // an echo was added, or a new session cleared the record

 private:
  LatencySeries series_;
  RttStats rtt_;
};

}  // namespace korvane
