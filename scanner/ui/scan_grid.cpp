#include "scanner/ui/scan_grid.h"

#include <QPainter>

#include "platform/desktop_services.h"

namespace korvane {
namespace {

struct Column {
  int left, width;  // twips
  const char* header;
};
constexpr Column kColumns[6] = {{30, 475, "No."},          {540, 1335, " IP"},
                                {1920, 615, "Ping"},       {2580, 3625, "Host Name"},
                                {6260, 1735, "MAC Address"}, {8040, 375, "TTL"}};
const QColor kCleared(0xC0, 0xFF, 0xFF);

int RowTop(int r) { return TwipsToPixels(255 + 240 * r); }

}  // namespace

ScanGrid::ScanGrid(QWidget* parent) : QWidget(parent) {
  setObjectName("Picture1");
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont f("DejaVu Sans");
  f.setPixelSize(11);
  setFont(f);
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
  for (const Column& c : kColumns)
    p.drawText(QRect(TwipsToPixels(c.left), 2, TwipsToPixels(c.width), RowTop(0) - 4),
               Qt::AlignLeft | Qt::AlignVCenter, c.header);
  QRect counters(TwipsToPixels(4300), 2, TwipsToPixels(1800), RowTop(0) - 4);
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
  for (int r = 0; r < Rows; ++r) {
    const GridRowView* row = r < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(r)] : nullptr;
    QColor bg = row ? row->background : kCleared;
    int top = RowTop(r);
    int height = TwipsToPixels(195);
    for (int c = 0; c < 6; ++c) {
      QRect cell(TwipsToPixels(kColumns[c].left), top, TwipsToPixels(kColumns[c].width), height);
      p.fillRect(cell, bg);
      if (row) {
        p.setPen(Qt::black);
        p.drawText(cell.adjusted(2, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   row->cells[static_cast<std::size_t>(c)]);
      }
    }
  }
}

}  // namespace korvane
