#pragma once
// The command panel: pick or type a console command, run it, and read its output inside
// the main window. It lies over the ping display, which keeps working underneath.
#include <QFrame>
#include <memory>
#include <string>
#include <vector>

#include "console/class_dos.h"
#include "platform/desktop_services.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class CommandPanel : public QFrame {
  Q_OBJECT
 public:
  // `consoleStopRequested` is the process's one stop flag for console runs.
  CommandPanel(QWidget* parent, DesktopServices& desktop, bool& consoleStopRequested);
  ~CommandPanel() override;

  void ShowPanel();   // in front of the other controls
  void QuitPanel();   // hide; stops reading a running command's output (not the command)
  void SetAddresses(const std::vector<std::string>& entries);  // List2
  QString OutputText() const;
  ClassDos* Runner() const { return objDOS_.get(); }

  // Handlers, public so the window's menu can reach them.
  void CommandRun();
  void RunInSeparateWindow();
  void StopOutput();
  void CopyOutput();
  void PickCatalogueEntry();
  void PickAddress();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void ReplaceRunner();
  void ReceiveOutputs(const QString& piece);
  void ShowCritical(const QString& text);
  void SetBusyPointer(bool busy);

  DesktopServices& desktop_;
  bool& stop_;
  std::unique_ptr<ClassDos> objDOS_;
  std::vector<std::unique_ptr<ClassDos>> retired_;  // older runners whose run may still read
  QString outputScrollMode_ = "End";
  bool busy_ = false;

  QLabel* label2_ = nullptr;
  QLineEdit* textDosCmd_ = nullptr;
  QPlainTextEdit* txtOutputs_ = nullptr;
  QListWidget* listCmd_ = nullptr;
  QListWidget* list2_ = nullptr;
};

}  // namespace korvane
