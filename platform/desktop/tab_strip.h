#pragma once
// The two tabs at the top of both main windows, "Ping" (x 0-200 px) and "IP Scanner"
// (x 200-398 px): a QTabBar styled to the windows' look, over a body gradient and a dark
// band that the windows paint. The selected tab joins the body.
#include <QColor>

class QPainter;
class QRect;
class QTabBar;
class QWidget;

namespace korvane {

enum class MainTab { Ping = 0, Scanner = 1 };

// Both tabbed windows have one size, so the tab switch shows one in place of the other.
// They are wider than the 800-px design: the widest transcript line and the grid's
// widest texts need the room at the fonts really used. The extra width goes to the
// transcript, the statistics and the grid; the left panels keep their place.
inline constexpr int TabbedWindowWidth = 904;
inline constexpr int TabbedWindowHeight = 538;
inline constexpr int TabbedWindowExtraWidth = TabbedWindowWidth - 800;

// The tab strip "TabStrip" at the top-left of `picture` (the window's background), with
// `selected` current. The selected tab is drawn in `body` (the body's top colour) with
// `selectedText`. It takes no focus and no mouse: presses fall through to the picture,
// because the design's press areas (in twips) are not the tabs' rectangles, which
// QTabBar would switch on.
QTabBar* AddMainTabs(QWidget* picture, MainTab selected, const QColor& body, const QColor& selectedText);

// The body under the tabs: a gradient from `bodyTop` to `bodyBottom` and the dark band
// behind the tabs.
void PaintTabbedBody(QPainter& painter, const QRect& area, const QColor& bodyTop, const QColor& bodyBottom);

}  // namespace korvane
