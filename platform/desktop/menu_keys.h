#pragma once
// A window's menu keys act in its text fields too. A text field claims Ctrl+C and Ctrl+V
// for its own copy and paste (it accepts the ShortcutOverride event) before the window's
// Edit menu sees them; the menus' Copy and Paste work differently (Copy takes the whole
// text when nothing is selected, Paste replaces the target). Watched fields decline that
// claim for every key that an enabled action of the window has as its shortcut, so the
// key runs the window's own command exactly as the menu item does.
#include <QObject>

class QWidget;

namespace korvane {

class MenuKeysFirst : public QObject {
 public:
  // Reads the shortcuts of `window`'s actions (menus included) at each key.
  explicit MenuKeysFirst(QWidget* window);
  void Watch(QWidget* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

}  // namespace korvane
