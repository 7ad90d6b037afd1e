#pragma once
// The latency graph: a strip chart of the session's round-trip times (fastest and
// slowest reply per pixel column, from microsecond data), a red tick at the top and the
// bottom wherever an echo got no reply, a time axis from the session start and a
// round-trip axis in ms; under it the session's statistics line. Redraws at most a few
// times a second however fast echoes come.
#include <QColor>
#include <QTimer>
#include <QWidget>
#include <vector>

#include "core/latency_series.h"

class QLabel;

namespace korvane {

class LatencyRecord;

class LatencyGraph : public QWidget {
  Q_OBJECT
 public:
  static constexpr int PanelHeight = 200;
  static constexpr int StatsHeight = 22;
  static constexpr int MinimumSpanMs = 60'000;  // a new session fills the chart from the left

  explicit LatencyGraph(const LatencyRecord& record, QWidget* parent = nullptr);

  // The plot's part of the widget (inside the axes).
  QRect PlotRect() const;
  // The time window drawn now: the session from its start, at least MinimumSpanMs.
  std::uint64_t WindowEndMs() const;
  const QLabel* StatsLabel() const { return stats_; }
  // Draws and shows what the record holds now, without waiting for the next refresh.
  void RefreshNow();

  // Axis steps: a "nice" step (1, 2 or 5 times a power of ten) of at least `raw`; and
  // for time, a step in seconds from a fixed list.
  static double NiceStep(double raw);
  static std::int64_t TimeStepSeconds(double spanSeconds, int maxLabels);
  // "mm:ss" for windows under an hour, else "hh:mm".
  static QString TimeLabel(std::int64_t seconds, bool hours);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void RecordChanged();
  void Refresh();

  const LatencyRecord& record_;
  QLabel* stats_ = nullptr;
  QTimer refresh_;
  bool dirty_ = false;
  std::vector<LatencySeries::Column> columns_;  // reused from paint to paint
};

}  // namespace korvane
