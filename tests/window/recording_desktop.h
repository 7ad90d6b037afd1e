#pragma once
// A desktop that records messages, dialogs and clipboard texts instead of showing them,
// and answers dialogs with what the test set.
#include <QList>
#include <QStringList>

#include "platform/desktop/desktop_services.h"

namespace korvane {

class RecordingDesktop : public DesktopServices {
 public:
  QStringList messages, urls, started;
  void ShowMessage(QWidget*, const QString&, const QString& text, Icon) override { messages << text; }
  void OpenUrl(const QString& url) override { urls << url; }
  bool StartDetached(const QString& program, const QStringList& args) override {
    started << program + " " + args.join(' ');
    return true;
  }
  void SetClipboardText(const QString& t) override { clipboard = t; }
  QString ClipboardText() override { return clipboard; }
  bool AskYesNo(QWidget*, const QString& title, const QString& text) override {
    questions << title + ": " + text;
    return answerYes;
  }
  QString AskSaveFile(QWidget*, const QString& title, const QString& folder, const QString& name,
                      const QString& filter, const QString& suffix) override {
    saveDialogs << QStringList{title, folder, name, filter, suffix};
    return saveAnswer;
  }
  QString AskOpenFile(QWidget*, const QString& title, const QString&, const QString&) override {
    openDialogs << title;
    return openAnswer;
  }
  // Fails, as a desktop without an opener does, while `openFailure` says why.
  Status OpenFile(const QString& path) override {
    opened << path;
    if (!openFailure.isEmpty()) return Fail(OpenFileFailure(path, openFailure.toStdString()));
    return Ok();
  }

  QString clipboard;
  QStringList questions, openDialogs, opened;
  QList<QStringList> saveDialogs;
  bool answerYes = true;
  QString saveAnswer, openAnswer, openFailure;
};

}  // namespace korvane
