/*
 * Carries out the desktop interface with Qt: modal boxes and file dialogs block in exec, and the
 * clipboard goes through QApplication. OpenFile runs xdg-open in its own process group with every
 * stream on /dev/null. A ChildExitWatch, installed at first use, maps each opener's process id to
 * its file, so an opener that ends unclean raises a warning that does not block. When the watch
 * cannot be installed, the child is only reaped, and only a failed start is reported.
 * CopyListToClipboard builds the CR LF text the lists are copied as.
 */
#include "platform/desktop/desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include "platform/process/program_search.h"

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
  // exec blocks until the user closes the box.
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
  return box.exec() == QMessageBox::Yes;
}

QString QtDesktopServices::AskSaveFile(QWidget* parent, const QString& title, const QString& folder,
                                       const QString& proposedName, const QString& filter,
                                       const QString& defaultSuffix) {
  QFileDialog dialog(parent, title, folder, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(defaultSuffix);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the caller asks its own question
  dialog.selectFile(proposedName);
  // A cancelled dialog, or one with no file chosen, gives empty text.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

QString QtDesktopServices::AskOpenFile(QWidget* parent, const QString& title, const QString& folder,
                                       const QString& filter) {
  // getOpenFileName gives empty text on cancel.
  return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

std::string OpenFileFailure(const QString& path, const std::string& why) {
  return "No program could open the file (" + why + ").\n\nThe file is here:\n" + path.toStdString();
}

namespace {
// Told when the opener has already ended, so nothing waits for the user's answer.
void ShowLateFailure(const std::string& text) {
  // activeWindow may be null, and the box then has no parent window.
  auto* box = new QMessageBox(QMessageBox::Warning, "Korvane", QString::fromStdString(text), QMessageBox::Ok,
                              QApplication::activeWindow());
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open returns at once, and WA_DeleteOnClose frees the box when the user closes it.
  box->open();
}
}  // namespace

ChildExitWatch* QtDesktopServices::Openers() {
  if (openers_) return openers_.get();
  auto watch = std::make_unique<ChildExitWatch>();
  // Nothing is stored on failure, so the next call tries to install the watch again.
  if (!watch->Install().ok()) return nullptr;  // then only a failed start is told
  QObject::connect(watch.get(), &ChildExitWatch::ended, watch.get(), [this](ProcessId ended, bool clean) {
    const auto found = opening_.find(ended);
    // Children not started by OpenFile are ignored; erasing the entry means each file is reported
    // at most once.
    if (found == opening_.end()) return;
    const QString file = found->second;
    opening_.erase(found);
    // xdg-open ends unclean when it finds no program for the type, or the program fails.
    if (!clean) ShowLateFailure(OpenFileFailure(file, "xdg-open could not open it"));
  });
  openers_ = std::move(watch);
  return openers_.get();
}

Status QtDesktopServices::OpenFile(const QString& path) {
  const std::string opener = FindProgram("xdg-open");
  // FindProgram gives empty text when xdg-open is not on the search path.
  if (opener.empty()) {
    // Qt may still reach the desktop another way (a portal); it only says whether it could.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return Ok();
    return Fail(OpenFileFailure(path, "xdg-open is not installed"));
  }
  // Its own group and no streams of ours: the program it starts may outlive this one.
  const SpawnOptions options{ChildStream::DevNull(), ChildStream::DevNull(), ChildStream::DevNull(), true};
  const Result<ProcessId> child =
      SpawnProcess(opener, {"xdg-open", QFile::encodeName(path).toStdString()}, options);
  if (!child) return Fail(OpenFileFailure(path, child.error()));
  if (ChildExitWatch* watch = Openers()) {
    // The entry is recorded before the watch is asked, so the ended handler can find it.
    opening_[*child] = path;
    watch->Watch(*child);
  } else {
    // With no watch there is no later message; the child is only collected when it ends.
    ReapWhenEnded(*child);
  }
  return Ok();
}

void CopyListToClipboard(DesktopServices& desktop, const QStringList& lines) {
  desktop.SetClipboardText(QString());
  if (lines.isEmpty()) return;
  QString text;
  // Each line is preceded by CR LF, so ["a","b"] becomes "\r\na\r\nb", starting with a CR LF.
  for (const QString& line : lines) text += "\r\n" + line;
  desktop.SetClipboardText(text);
}

}  // namespace korvane
