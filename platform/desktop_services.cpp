/*
 * Wraps Qt's message boxes, file dialogs, clipboard, URL opening and detached process start behind
 * the DesktopServices methods, so callers reach the desktop through one object. Each dialog here
 * runs modally with exec() and returns only once the user has answered. CopyListToClipboard works
 * on any DesktopServices, through its clipboard methods alone.
 */
#include "platform/desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace korvane {

void QtDesktopServices::ShowMessage(QWidget* parent, const QString& title, const QString& text,
                                    Icon icon) {
  QMessageBox box(parent);
  box.setWindowTitle(title);
  box.setText(text);
  // Icon::None sets no icon, so the box keeps QMessageBox's default of showing none.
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

namespace korvane {

bool QtDesktopServices::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  // True only for Yes; any other end of the dialog gives false.
  return box.exec() == QMessageBox::Yes;
}

QString QtDesktopServices::AskSaveFile(QWidget* parent, const QString& title, const QString& folder,
                                       const QString& proposedName, const QString& filter,
                                       const QString& defaultSuffix) {
  QFileDialog dialog(parent, title, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Added to a typed name that has no suffix of its own.
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the caller asks its own question
  dialog.selectFile(proposedName);
  // Cancel, or no file chosen, gives an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString QtDesktopServices::AskOpenFile(QWidget* parent, const QString& title, const QString& folder,
                                       const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

void QtDesktopServices::OpenFile(const QString& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CopyListToClipboard(DesktopServices& desktop, const QStringList& lines) {
  // Cleared first, so an empty list leaves the clipboard empty rather than holding older text.
  desktop.SetClipboardText(QString());
  if (lines.isEmpty()) return;
  QString text;
  // Each line is preceded by CRLF: ["a","b"] gives "\r\na\r\nb", which begins with a line break.
  for (const QString& line : lines) text += "\r\n" + line;
  desktop.SetClipboardText(text);
}

}  // namespace korvane
