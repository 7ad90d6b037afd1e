#include "platform/desktop/program_end.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace korvane {

namespace {
// Far more than can be open at once; the loops never spin on a widget that stays.
constexpr int kMostOpen = 64;
}  // namespace

void DismissDialogs() {
  for (int i = 0; i < kMostOpen; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
    if (popup->isVisible()) popup->hide();
  }
  for (int i = 0; i < kMostOpen; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    // reject() also ends the dialog's own exec() loop.
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    if (modal->isVisible()) modal->hide();
  }
}

void EndProgram(std::initializer_list<QWidget*> windows, int status) {
  DismissDialogs();
  for (QWidget* window : windows)
    if (window) window->close();
  QCoreApplication::exit(status);
}

}  // namespace korvane
