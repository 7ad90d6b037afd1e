#include "platform/desktop/tab_strip.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTabBar>

namespace korvane {

namespace {
constexpr int StripHeight = 24;  // the selected tab reaches 4 px into the body
constexpr int BandHeight = 20;
}  // namespace

QTabBar* AddMainTabs(QWidget* picture, MainTab selected, const QColor& body, const QColor& selectedText) {
  auto* tabs = new QTabBar(picture);
  tabs->setObjectName("TabStrip");
  tabs->addTab("Ping");
  tabs->addTab("IP Scanner");
  tabs->setCurrentIndex(static_cast<int>(selected));
  tabs->setDrawBase(false);
  tabs->setExpanding(false);
  tabs->setUsesScrollButtons(false);
  tabs->setElideMode(Qt::ElideNone);
  tabs->setFocusPolicy(Qt::NoFocus);
  tabs->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont font = picture->font();
  font.setBold(true);
  font.setPixelSize(12);
  tabs->setFont(font);
  // Each tab's rectangle is its width and 24 px high, margins included. A tab sitting
  // back has a 4-px gap above and 2 px below; the selected one a 2-px gap above and none
  // below, and its caption centred in its upper 18 px as the other one's is in its 18.
  tabs->setStyleSheet(QString("QTabBar::tab { background: #222c3a; color: #9aa8b8; border: none;"
                              " border-radius: 5px; margin: 4px 2px 2px 2px; padding: 0; height: 18px; }"
                              "QTabBar::tab:selected { background: %1; color: %2; margin-top: 2px;"
                              " margin-bottom: 0; padding-bottom: 4px; }"
                              "QTabBar::tab:first { width: 196px; }"
                              "QTabBar::tab:last { width: 194px; }")
                          .arg(body.name(), selectedText.name()));
  tabs->setGeometry(0, 0, 398, StripHeight);
  return tabs;
}

void PaintTabbedBody(QPainter& p, const QRect& area, const QColor& bodyTop, const QColor& bodyBottom) {
  QLinearGradient g(0, 0, 0, area.height());
  g.setColorAt(0, bodyTop);
  g.setColorAt(1, bodyBottom);
  p.fillRect(area, g);
  p.fillRect(QRect(0, 0, area.width(), BandHeight), QColor(0x10, 0x16, 0x20));
}

}  // namespace korvane
