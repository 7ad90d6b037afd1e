#pragma once
// The background both main windows share: a body gradient under a strip of two tabs,
// "Ping" (x 0-200 px) and "IP Scanner" (x 200-398 px). The selected tab joins the body.
#include <QColor>

class QPainter;
class QRect;

namespace korvane {

enum class MainTab { Ping = 0, Scanner = 1 };

// Both tabbed windows have one size, so the tab switch shows one in place of the other.
// They are wider than the 800-px design: the widest transcript line and the grid's
// widest texts need the room at the fonts really used. The extra width goes to the
// transcript, the statistics and the grid; the left panels keep their place.
inline constexpr int TabbedWindowWidth = 904;
inline constexpr int TabbedWindowHeight = 538;
inline constexpr int TabbedWindowExtraWidth = TabbedWindowWidth - 800;

void PaintTabbedBackground(QPainter& painter, const QRect& area, MainTab selected,
                           const QColor& bodyTop, const QColor& bodyBottom,
                           const QColor& selectedText);

}  // namespace korvane
