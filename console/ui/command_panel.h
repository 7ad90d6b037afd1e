#pragma once
// The command panel: pick or type a console command, run it, and read its output inside
// the main window. It lies over the ping display, which keeps working underneath.
#include <QFrame>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "console/engine/class_dos.h"
#include "platform/desktop/desktop_services.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QAbstractItemView;
class QListView;
class QListWidget;
class QStringListModel;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class CommandPanel : public QFrame {
  Q_OBJECT
 public:
  // `consoleStopRequested` is the process's one stop flag for console runs.
  CommandPanel(QWidget* parent, DesktopServices& desktop, bool& consoleStopRequested);
  // Ends every command the panel started (bounded wait), so none outlives the window.
  ~CommandPanel() override;

  // Output held by txtOutputs: the newest part of it, after a line noting the cut. The
  // lines are counted too: each costs the text box about 130 bytes, so 8 MiB of empty
  // lines would hold a gigabyte.
  static constexpr int kOutputCap = 8 * 1024 * 1024;
  static constexpr int kOutputLineCap = 300000;
  static constexpr const char* kCutNote = "[earlier output cut: only the last 8 MiB or 300000 lines are kept]";

  void ShowPanel();   // in front of the other controls, the command field focused and selected
  void QuitPanel();   // hide; stops the running command
  void FocusCommandField();
  void SetAddresses(const std::vector<std::string>& entries);  // List2
  QString OutputText() const;
  ClassDos* Runner() const { return objDOS_.get(); }

  // Handlers, public so the window's menu can reach them.
  void CommandRun();
  void RunInSeparateWindow();
  void StopOutput();  // stops reading and ends the command (SIGTERM, SIGKILL 2 s later)
  void EndCommands();
  void CopyOutput();
  void PickCatalogueEntry();
  void PickAddress();

 signals:
  // An Ipconfig run (not its usage text) has ended with this output.
  void ipconfigFinished(const QString& output);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReplaceRunner();
  void ReceiveOutputs(const QString& piece);
  void ProgramEnded(qint64 pid, bool signalled, int code);
  void RunnerFailed(const QString& text);
  // Pieces wait in `pending_` and reach txtOutputs together, at most every 50 ms and at
  // the end of the output: inserting and drawing each 256-byte piece costs far more.
  void FlushOutput() const;
  void AppendOutput(const QString& text) const;
  void CapOutput() const;
  bool KeyActsAsStop(QObject* watched, const QKeyEvent* key) const;
  void ShowList(QAbstractItemView* list, QAbstractItemView* other);
  void ShowCritical(const QString& text);
  void SetBusyPointer(bool busy);

  DesktopServices& desktop_;
  bool& stop_;
  std::unique_ptr<ClassDos> objDOS_;
  std::vector<std::unique_ptr<ClassDos>> retired_;  // older runners whose run may still read
  QString outputScrollMode_ = "End";
  bool busy_ = false;
  mutable QString pending_;
  mutable QTimer flushTimer_;

  QLabel* label2_ = nullptr;
  QLineEdit* textDosCmd_ = nullptr;
  QPlainTextEdit* txtOutputs_ = nullptr;
  QListWidget* listCmd_ = nullptr;
  QListView* list2_ = nullptr;  // the saved targets: a view, so a long list is set in one step
  QStringListModel* addresses_ = nullptr;
};

}  // namespace korvane
