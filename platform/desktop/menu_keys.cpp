#include "platform/desktop/menu_keys.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace korvane {

MenuKeysFirst::MenuKeysFirst(QWidget* window) : QObject(window), window_(window) {}

void MenuKeysFirst::Watch(QWidget* field) { field->installEventFilter(this); }

bool MenuKeysFirst::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return QObject::eventFilter(watched, event);
  const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
  for (const QAction* action : window_->findChildren<QAction*>()) {
    if (!action->isEnabled() || !action->shortcuts().contains(pressed)) continue;
    // Not accepted, and the field never sees it: the window's shortcut takes the key.
    event->ignore();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace korvane
