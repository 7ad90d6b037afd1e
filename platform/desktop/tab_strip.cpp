#include "platform/desktop/tab_strip.h"

#include <QLinearGradient>
#include <QPainter>

namespace korvane {

void PaintTabbedBackground(QPainter& p, const QRect& area, MainTab selected,
                           const QColor& bodyTop, const QColor& bodyBottom,
                           const QColor& selectedText) {
  QLinearGradient g(0, 0, 0, area.height());
  g.setColorAt(0, bodyTop);
  g.setColorAt(1, bodyBottom);
  p.fillRect(area, g);
  p.fillRect(QRect(0, 0, area.width(), 20), QColor(0x10, 0x16, 0x20));
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(12);
  p.setFont(f);
  const QRect tabs[2] = {QRect(0, 0, 200, 24), QRect(200, 0, 198, 24)};
  const char* captions[2] = {"Ping", "IP Scanner"};
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 2; ++i) {
    bool on = static_cast<int>(selected) == i;
    // The selected tab is taller and joins the body; the other one sits back.
    QRect shape = on ? tabs[i].adjusted(2, 2, -2, 0) : tabs[i].adjusted(2, 4, -2, -2);
    p.setBrush(on ? bodyTop : QColor(0x22, 0x2c, 0x3a));
    p.drawRoundedRect(shape, 5, 5);
  }
  for (int i = 0; i < 2; ++i) {
    bool on = static_cast<int>(selected) == i;
    p.setPen(on ? selectedText : QColor(0x9a, 0xa8, 0xb8));
    p.drawText(QRect(tabs[i].x(), on ? 2 : 4, tabs[i].width(), 18), Qt::AlignCenter, captions[i]);
  }
}

}  // namespace korvane
