#include "platform/desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace korvane {

void QtDesktopServices::ShowMessage(QWidget* parent, const QString& title, const QString& text,
                                    Icon icon) {
  QMessageBox box(parent);
  box.setWindowTitle(title);
  box.setText(text);
  switch (icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::None: break;
  }
  box.exec();
}

void QtDesktopServices::OpenUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }

bool QtDesktopServices::StartDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

void QtDesktopServices::SetClipboardText(const QString& text) {
  QApplication::clipboard()->setText(text);
}

QString QtDesktopServices::ClipboardText() { return QApplication::clipboard()->text(); }

}  // namespace korvane
