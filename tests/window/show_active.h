#pragma once
// Shows a window and makes it the active one, as a user's click would, so its shortcuts
// and key events reach it: true once it is active.
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace korvane::testing {

inline bool ShowActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

}  // namespace korvane::testing
