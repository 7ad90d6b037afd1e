/*
 * Draws the latency chart and keeps it current without redrawing on every echo. Each change of the
 * LatencyRecord only marks the widget dirty and starts a single-shot 200 ms timer; when it fires,
 * Refresh updates the statistics label and asks for one repaint, so a burst of changes costs one
 * redraw. paintEvent asks the series for one column per plot pixel over the window from 0 to
 * WindowEndMs. From those columns it derives the ms axis, draws the time axis, then draws the
 * reply bars and loss ticks clipped to the plot. Showing the widget forces a refresh, because
 * changes that arrive while it is hidden only set the dirty flag.
 */
#include "monitor/ui/latency_graph.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "monitor/engine/latency_record.h"

namespace korvane {

namespace {
// The window's colours: the session's black transcript, the Ping and Stop buttons'
// green and red, the panel frame's blue-grey.
const QColor kPanel(0x16, 0x1e, 0x2a);
const QColor kPlot(Qt::black);
const QColor kGrid(0x2c, 0x38, 0x48);
const QColor kFrame(0x46, 0x58, 0x70);
const QColor kText(0xC0, 0xC0, 0xC0);
const QColor kReply(0x40, 0xE0, 0x40);
const QColor kLoss(0xF0, 0x40, 0x40);

constexpr int kLeft = 56;    // room for the ms labels
constexpr int kRight = 12;
constexpr int kTop = 8;
constexpr int kBottom = 18;  // room for the time labels
// Length in pixels of each loss tick, drawn once from the plot's top edge and once from its bottom
// edge.
constexpr int kLossTick = 6;
// With 200 ms, record changes cause at most five refreshes a second.
constexpr int kRefreshMs = 200;
}  // namespace

LatencyGraph::LatencyGraph(const LatencyRecord& record, QWidget* parent)
    : QWidget(parent), record_(record) {
  setObjectName("LatencyGraph");
  // paintEvent fills every pixel (panel first, then plot), so Qt does not need to clear the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont axis("DejaVu Sans");
  axis.setPixelSize(10);
  setFont(axis);
  // The statistics line is a child label in the StatsHeight strip under the plot; resizeEvent
  // places it, so it has no size until the first resize.
  stats_ = new QLabel(this);
  stats_->setObjectName("LatencyStats");
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  f.setBold(true);
  stats_->setFont(f);
  stats_->setStyleSheet("QLabel { color: #C0C0C0; background: transparent; }");
  stats_->setAlignment(Qt::AlignCenter);
  stats_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The timer is started only when it is not already running, so the first change of a burst
  // schedules the refresh and later changes only set dirty_.
  refresh_.setSingleShot(true);
  refresh_.setInterval(kRefreshMs);
  connect(&refresh_, &QTimer::timeout, this, &LatencyGraph::Refresh);
  connect(&record_, &LatencyRecord::changed, this, &LatencyGraph::RecordChanged);
  stats_->setText(QString::fromStdString(record_.StatsLine()));
}

QRect LatencyGraph::PlotRect() const {
  // The max(1, …) keeps the rect non-empty on a tiny widget. Example: a 400 × 200 widget gives a
  // plot at (56, 8) of 332 × 152 (200 − 22 − 8 − 18).
  return QRect(kLeft, kTop, std::max(1, width() - kLeft - kRight),
               std::max(1, height() - StatsHeight - kTop - kBottom));
}

std::uint64_t LatencyGraph::WindowEndMs() const {
  // Example: ten seconds into a session the window is still 0 to 60 000 ms, so the data fill the
  // left sixth and move right as the session grows.
  return std::max<std::uint64_t>(MinimumSpanMs, record_.Series().LastOffsetMs());
}

void LatencyGraph::RecordChanged() {
  dirty_ = true;
  // Hidden, nothing is drawn: the next showing refreshes.
  if (isVisible() && !refresh_.isActive()) refresh_.start();
}

void LatencyGraph::Refresh() {
  // dirty_ lets a timer shot that comes after RefreshNow has already drawn the latest state do
  // nothing.
  if (!dirty_) return;
  dirty_ = false;
  stats_->setText(QString::fromStdString(record_.StatsLine()));
  update();
}

void LatencyGraph::RefreshNow() {
  // Setting dirty_ first makes sure Refresh does not skip.
  dirty_ = true;
  Refresh();
}

void LatencyGraph::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RefreshNow();
}

void LatencyGraph::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  stats_->setGeometry(kLeft, height() - StatsHeight, width() - kLeft - kRight, StatsHeight);
}

double LatencyGraph::NiceStep(double raw) {
  // The !(raw > 0) test catches zero, negative values and NaN. Example: raw 0.26 gives power 0.1;
  // 0.1 and 0.2 are too small, so 0.5 is returned. The 1e-9 tolerance lets a raw value of exactly
  // 2 return 2 despite rounding.
  if (!(raw > 0)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  return 10 * power;
}

std::int64_t LatencyGraph::TimeStepSeconds(double spanSeconds, int maxLabels) {
  static constexpr std::int64_t kSteps[] = {1,    2,    5,    10,   15,    30,    60,    120,
                                            300,  600,  900,  1800, 3600,  7200,  10800, 21600,
                                            43200, 86400};
  // The first listed step that yields at most maxLabels intervals wins. Example: span 600 s with
  // maxLabels 8 rejects 60 (10 intervals) and returns 120 (5 intervals). Spans beyond the list
  // fall through to whole days.
  for (std::int64_t step : kSteps)
    if (spanSeconds / static_cast<double>(step) <= maxLabels) return step;
  return static_cast<std::int64_t>(std::ceil(spanSeconds / maxLabels / 86400)) * 86400;
}

QString LatencyGraph::TimeLabel(std::int64_t seconds, bool hours) {
  // Example: 5400 s in hours mode gives "01:30"; 75 s in minutes mode gives "01:15".
  if (hours)
    return QString("%1:%2").arg(seconds / 3600, 2, 10, QChar('0')).arg(seconds / 60 % 60, 2, 10, QChar('0'));
  return QString("%1:%2").arg(seconds / 60, 2, 10, QChar('0')).arg(seconds % 60, 2, 10, QChar('0'));
}

void LatencyGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kPanel);
  const QRect plot = PlotRect();
  p.fillRect(plot, kPlot);

  const std::uint64_t endMs = WindowEndMs();
  const int n = plot.width();
  // The loop below indexes columns_ up to n − 1, so it relies on ColumnsInto filling one entry per
  // plot pixel for 0..endMs.
  record_.Series().ColumnsInto(0, endMs, n, columns_);

  // The round-trip axis: from 0 to a nice step above the slowest reply in view.
  std::uint32_t slowest = 0;
  for (const auto& c : columns_)
    if (c.HasReply) slowest = std::max(slowest, c.MaxMicros);
  // When nothing in view has a reply, 1 ms stands in for the slowest reply so the scale stays
  // defined.
  const double slowestMs = slowest > 0 ? slowest / 1000.0 : 1.0;
  const double step = NiceStep(slowestMs / 4);
  // Example: slowest 37 ms gives a step of NiceStep(9.25) = 10 and a top of ceil(3.7) × 10 = 40
  // ms. Decimals follow the step: for 10 it is 0, for 0.5 it is 1, and it is capped at 3.
  const double topMs = std::max(step, std::ceil(slowestMs / step * (1 - 1e-9)) * step);
  const int decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step) + 1e-9)), 0, 3);
  auto yOf = [&](double ms) {
    // This maps 0 ms to plot.bottom() and topMs to plot.top().
    return plot.bottom() - static_cast<int>(std::lround(ms / topMs * (plot.height() - 1)));
  };

  const QFontMetrics metrics(font());
  p.setPen(kGrid);
  // The tolerance lets the top gridline at topMs be drawn even when i × step rounds slightly above
  // it.
  for (int i = 0; i * step <= topMs * (1 + 1e-9); ++i) {
    const int y = yOf(i * step);
    p.setPen(kGrid);
    p.drawLine(plot.left(), y, plot.right(), y);
    p.setPen(kText);
    const QString label = QString::number(i * step, 'f', decimals);
    p.drawText(QRect(0, y - 7, kLeft - 6, 14), Qt::AlignRight | Qt::AlignVCenter, label);
  }
  p.save();
  p.translate(9, plot.center().y());
  p.rotate(-90);
  p.drawText(QRect(-30, -7, 60, 14), Qt::AlignCenter, "ms");
  p.restore();

  // The time axis, from the session start.
  const double spanSeconds = (endMs + 1) / 1000.0;
  const bool hours = spanSeconds >= 3600;
  // Labels are kept at least the width of "00:00" plus 28 px apart.
  const int maxLabels = std::max(1, plot.width() / (metrics.horizontalAdvance("00:00") + 28));
  const std::int64_t timeStep = TimeStepSeconds(spanSeconds, maxLabels);
  for (std::int64_t t = 0; t <= static_cast<std::int64_t>(spanSeconds); t += timeStep) {
    // Example: with n = 332 and endMs = 59 999, t = 30 s lands at plot.left() + 166.
    const int x = plot.left() + static_cast<int>(static_cast<double>(t) * 1000.0 * n / (endMs + 1));
    p.setPen(kGrid);
    p.drawLine(x, plot.top(), x, plot.bottom());
    p.setPen(kText);
    const QString label = TimeLabel(t, hours);
    const int w = metrics.horizontalAdvance(label);
    // The clamp keeps the centred label no further than 4 px left of the plot and inside the
    // widget's right edge.
    p.drawText(QRect(std::clamp(x - w / 2, plot.left() - 4, width() - w - 2), plot.bottom() + 3, w + 2, 14),
               Qt::AlignLeft | Qt::AlignVCenter, label);
  }

  // Replies: a bar from the fastest to the slowest of each column, joined to the
  // previous column with replies unless an echo without reply lies between.
  std::vector<QLine> replies, losses;
  replies.reserve(columns_.size() * 2);
  int previous = -1;
  int previousY = 0;
  for (int i = 0; i < n; ++i) {
    const auto& c = columns_[static_cast<std::size_t>(i)];
    const int x = plot.left() + i;
    if (c.Lost) {
      losses.emplace_back(x, plot.top(), x, plot.top() + kLossTick - 1);
      losses.emplace_back(x, plot.bottom() - kLossTick + 1, x, plot.bottom());
      previous = -1;
    }
    if (!c.HasReply) continue;
    const int yFast = yOf(c.MinMicros / 1000.0);
    const int ySlow = yOf(c.MaxMicros / 1000.0);
    // The joining line runs from the previous column's fastest reply to this column's slowest.
    if (previous >= 0) replies.emplace_back(plot.left() + previous, previousY, x, ySlow);
    replies.emplace_back(x, ySlow, x, yFast);
    previous = i;
    previousY = yFast;
  }
  // Clipping keeps joins and ticks from spilling into the axis margins.
  p.setClipRect(plot);
  p.setPen(kReply);
  p.drawLines(replies.data(), static_cast<int>(replies.size()));
  p.setPen(QPen(kLoss, 1));
  p.drawLines(losses.data(), static_cast<int>(losses.size()));
  p.setClipping(false);

  p.setPen(kFrame);
  p.setBrush(Qt::NoBrush);
  p.drawRect(plot.adjusted(-1, -1, 0, 0));
  // The placeholder is drawn over the empty black plot, after the axes.
  if (record_.Series().Empty()) {
    p.setPen(kText);
    p.drawText(plot, Qt::AlignCenter, "No echoes yet");
  }
}

}  // namespace korvane
