#pragma once
// Message boxes, the browser, the clipboard and starting programs go through this one
// interface, so window tests can answer a dialog and read a message instead of
// blocking on it.
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/process/child_exit_watch.h"
#include "platform/process/process_spawn.h"

class QWidget;

namespace korvane {

class DesktopServices {
 public:
  enum class Icon { None, Information, Warning, Critical };
  virtual ~DesktopServices() = default;
  virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) = 0;
  virtual void OpenUrl(const QString& url) = 0;
  // Starts a program with an argument vector (no shell) and does not wait for it.
  virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
  virtual void SetClipboardText(const QString& text) = 0;
  virtual QString ClipboardText() = 0;
  // Yes/No question; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
  // A save dialog proposing `proposedName` in `folder`; the file's existence is the
  // caller's question. Empty when cancelled.
  virtual QString AskSaveFile(QWidget* parent, const QString& title, const QString& folder,
                              const QString& proposedName, const QString& filter,
                              const QString& defaultSuffix) = 0;
  // An open dialog for an existing file. Empty when cancelled.
  virtual QString AskOpenFile(QWidget* parent, const QString& title, const QString& folder,
                              const QString& filter) = 0;
  // Opens a file with the desktop's handler for its type (the path is one argument) and
  // does not wait for it. Fails, with OpenFileFailure's message, when no handler can be
  // started. A handler that starts and then finds no program for the file's type is told
  // later, by a message of the same text.
  virtual Status OpenFile(const QString& path) = 0;
};

// The message for a file that could not be opened: why, and the file's full path, so
// the user can open it some other way.
std::string OpenFileFailure(const QString& path, const std::string& why);

// Puts a saved list on the clipboard as both windows copy it: each line after a CR LF.
// The clipboard is emptied first, so an empty list leaves it empty.
void CopyListToClipboard(DesktopServices& desktop, const QStringList& lines);

// The real desktop: QMessageBox, QDesktopServices, QProcess, QClipboard.
class QtDesktopServices : public DesktopServices {
 public:
  void ShowMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override;
  void OpenUrl(const QString& url) override;
  bool StartDetached(const QString& program, const QStringList& arguments) override;
  void SetClipboardText(const QString& text) override;
  QString ClipboardText() override;
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
  QString AskSaveFile(QWidget* parent, const QString& title, const QString& folder,
                      const QString& proposedName, const QString& filter,
                      const QString& defaultSuffix) override;
  QString AskOpenFile(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter) override;
  Status OpenFile(const QString& path) override;

 private:
  ChildExitWatch* Openers();  // made at the first use; null when SIGCHLD cannot be hooked

  // The openers started, until they end; one that ends unclean is told with its file.
  std::unique_ptr<ChildExitWatch> openers_;
  std::map<ProcessId, QString> opening_;
};

// Positions and sizes are designed in twips: 15 twips to a pixel at 96 dpi.
constexpr int TwipsToPixels(int twips) { return twips / 15; }
constexpr int PixelsToTwips(int pixels) { return pixels * 15; }

}  // namespace korvane
