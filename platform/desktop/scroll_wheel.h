#pragma once
// The mouse wheel over a view that draws what a separate scroll bar addresses (the
// transcript, the scanner's grid) scrolls that bar, as the wheel over the bar does.
class QScrollBar;
class QWidget;

namespace korvane {

// From now on, wheel turns over `view` go to `bar` (the filter is owned by `view`).
void ScrollBarTakesWheel(QWidget* view, QScrollBar* bar);

}  // namespace korvane
