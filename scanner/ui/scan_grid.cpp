#include "scanner/ui/scan_grid.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/desktop/desktop_services.h"

namespace korvane {
namespace {

struct Column {
  int left, width;  // pixels
  const char* header;
};
// Wider than the design's columns where its texts did not fit at the font used ("32768.",
// "255.255.255.255", "9999 ms"); Host Name takes what is left of the widened grid.
constexpr Column kColumns[ScanGrid::Columns] = {{2, 44, "No."},     {48, 100, " IP"},
                                                {150, 54, "Ping"},  {206, 314, "Host Name"},
                                                {522, 112, "MAC Address"}, {636, 30, "TTL"}};
constexpr int kTextLeft = 2, kTextRight = 1;  // a cell's text keeps this far from its edges
const QColor kCleared(0xC0, 0xFF, 0xFF);

int RowTop(int r) { return TwipsToPixels(255 + 240 * r); }

QRect CellTextRect(int column, int top, int height) {
  const Column& c = kColumns[column];
  return QRect(c.left + kTextLeft, top, c.width - kTextLeft - kTextRight, height);
}

}  // namespace

ScanGrid::ScanGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("Picture1");
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  setFont(f);
}

int ScanGrid::CellTextWidth(int column) { return CellTextRect(column, 0, 0).width(); }

QRect ScanGrid::CellRect(int row, int column) {
  return QRect(kColumns[column].left, RowTop(row), kColumns[column].width, TwipsToPixels(195));
}

std::pair<int, int> ScanGrid::CellAt(const QPoint& pos) {
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Columns; ++c)
      if (CellRect(r, c).contains(pos)) return {r, c};
  return {-1, -1};
}

QString ScanGrid::ToolTipAt(const QPoint& pos) const {
  constexpr int kMacColumn = 4;
  const auto [row, column] = CellAt(pos);
  if (column != kMacColumn || row >= static_cast<int>(rows_.size()) || !vendors_) return {};
  const QString& mac = rows_[static_cast<std::size_t>(row)].cells[kMacColumn];
  if (mac.isEmpty()) return {};
  return vendors_(mac);
}

bool ScanGrid::event(QEvent* e) {
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  auto* help = static_cast<QHelpEvent*>(e);
  const QString tip = ToolTipAt(help->pos());
  if (tip.isEmpty()) {
    QToolTip::hideText();
    e->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, this, CellRect(CellAt(help->pos()).first, 4));
  }
  return true;
}

void ScanGrid::SetRows(std::vector<GridRowView> rows) {
  rows_ = std::move(rows);
  update();
}

void ScanGrid::SetCounters(const QString& alive, const QString& separator, const QString& dead) {
  counters_ = {alive, separator, dead};
  update();
}

void ScanGrid::ClearGridRows() {
  rows_.clear();
  update();
}

void ScanGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // Header row: column titles and the counters.
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.fillRect(QRect(0, 0, width(), RowTop(0) - 2), palette().color(QPalette::Button));
  p.setPen(QColor(0x40, 0x40, 0x40));
  for (int c = 0; c < Columns; ++c)
    p.drawText(CellTextRect(c, 2, RowTop(0) - 4), Qt::AlignLeft | Qt::AlignVCenter, kColumns[c].header);
  // The counters stand in the header of Host Name, right of its title.
  QRect counters(300, 2, 150, RowTop(0) - 4);
  int third = counters.width() / 3;
  // The counters' own colours (green, cyan, yellow) read only on a dark ground.
  if (!counters_[1].isEmpty()) p.fillRect(counters.adjusted(0, -1, 0, 1), QColor(0x20, 0x28, 0x30));
  p.setPen(QColor(0x00, 0xC0, 0x00));
  p.drawText(QRect(counters.x(), counters.y(), third, counters.height()),
             Qt::AlignRight | Qt::AlignVCenter, counters_[0]);
  p.setPen(QColor(0x00, 0xFF, 0xFF));
  p.drawText(QRect(counters.x() + third, counters.y(), third, counters.height()),
             Qt::AlignCenter, counters_[1]);
  p.setPen(QColor(0xFF, 0xFF, 0x00));
  p.drawText(QRect(counters.x() + 2 * third, counters.y(), third, counters.height()),
             Qt::AlignLeft | Qt::AlignVCenter, counters_[2]);

  p.setFont(font());
  const QFontMetrics metrics(font());
  for (int r = 0; r < Rows; ++r) {
    const GridRowView* row = r < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(r)] : nullptr;
    QColor bg = row ? row->background : kCleared;
    int top = RowTop(r);
    int height = TwipsToPixels(195);
    for (int c = 0; c < Columns; ++c) {
      p.fillRect(QRect(kColumns[c].left, top, kColumns[c].width, height), bg);
      if (row) {
        // A text too long for its cell (a long host name) ends in "…", never cut so
        // that it reads as another, shorter value.
        QRect text = CellTextRect(c, top, height);
        p.setPen(Qt::black);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(row->cells[static_cast<std::size_t>(c)], Qt::ElideRight, text.width()));
      }
    }
  }
}

}  // namespace korvane
