#pragma once
// What the benchmark drivers share: a desktop whose messages go to standard error under
// the driver's name (dialogs answer no, nothing is opened), and the process's memory.
#include <QString>
#include <cstdio>

#include "bench/proc_status.h"
#include "platform/desktop/desktop_services.h"

class QuietDesktop : public korvane::DesktopServices {
 public:
  explicit QuietDesktop(const char* driver) : driver_(driver) {}
  void ShowMessage(QWidget*, const QString&, const QString& text, Icon) override {
    std::fprintf(stderr, "%s: %s\n", driver_, qPrintable(text));
  }
  void OpenUrl(const QString&) override {}
  bool StartDetached(const QString&, const QStringList&) override { return false; }
  void SetClipboardText(const QString&) override {}
  QString ClipboardText() override { return {}; }
  bool AskYesNo(QWidget*, const QString&, const QString&) override { return false; }
  QString AskSaveFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                      const QString&) override {
    return {};
  }
  QString AskOpenFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  korvane::Status OpenFile(const QString&) override { return korvane::Ok(); }

 private:
  const char* driver_;
};
