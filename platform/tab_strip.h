#pragma once
// The background both main windows share: a body gradient under a strip of two tabs,
// "Ping" (x 0-200 px) and "IP Scanner" (x 200-398 px). The selected tab joins the body.
#include <QColor>

class QPainter;
class QRect;

namespace korvane {

enum class MainTab { Ping = 0, Scanner = 1 };

void PaintTabbedBackground(QPainter& painter, const QRect& area, MainTab selected,
                           const QColor& bodyTop, const QColor& bodyBottom,
                           const QColor& selectedText);

}  // namespace korvane
