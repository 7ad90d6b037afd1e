#pragma once
// The main window: the ping monitor. Thin: it forwards the user's events to the
// session engine and draws what the engine reports.
#include <QMainWindow>
#include <QPointer>

#include "core/process_state.h"
#include "core/product.h"
#include "core/worker_report.h"
#include "lists/engine/address_list_store.h"
#include "monitor/engine/ping_session.h"
#include "monitor/engine/session_view.h"
#include "platform/desktop/desktop_services.h"
#include "platform/net/echo_probe.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QFrame;
class QListView;
class QAction;
class QActionGroup;
class QMenu;
class QWindow;
class QStatusBar;

namespace korvane {

class DialogHelp;
class DialogMultiBuffer;
class CommandPanel;
class TranscriptView;
class LatencyRecord;
class LatencyGraph;
class OutageAlerts;
class DesktopNotifier;
class TargetListModel;


class FormMain : public QMainWindow, public SessionView {
  Q_OBJECT
 public:
  FormMain(DesktopServices& desktop, EchoProbe& probe, NameResolver& resolver,
           ProcessState& shared, AddressListStore& store, QWidget* parent = nullptr);
  ~FormMain() override;

  // Start-up; a non-empty command line starts a session on its first field.
  void Load(const QString& commandLine);
  // Puts `address` into the target field and pings it, as typing it and pressing Ping
  // does (a session already running makes it a second window's).
  void PingAddress(const QString& address);
  void ShowHelp();
  void ShowAbout();

  PingSession& Session() { return session_; }
  // Where down/up alerts go; none set: each alert is a line in the status bar.
  void SetNotifier(DesktopNotifier* notifier);
  const LatencyRecord& Latency() const { return *latency_; }
  // View menu: the latency graph under the ping display (the window grows by its
  // height) and the down/up alerts (a status bar shows their state and any alert that
  // no notification service took). Both off at start.
  void ShowLatencyGraph(bool on);
  void UseOutageAlerts(bool on);
  const std::array<std::int32_t, 4>& RotationSizes() const { return rotationSizes_; }
  const QString& LastFocusedField() const { return lastFocusedField_; }
  // A press at this point of the background (in twips) switches to the scanner tab.
  static bool IsScannerTabPress(int xTwips, int yTwips);
  // The window was put where the user left it: the first showing does not centre it.
  void KeepRestoredPlace() { placed_ = true; }
  // The ping display's smallest height: the statistics labels still show whole.
  static constexpr int MinimumPictureHeight = 410;

  // SessionView
  void SetSessionLook(int step) override;
  void ClearTranscript() override;
  void ShowTranscript() override;
  void PrintLine(const std::string& text) override;
  void ScrollUpOneLine() override;
  void SetScrollMaximum(int maximum) override;
  void SetScrollValue(int value) override;
  void ShowStats(const std::string& valuesText) override;
  void StartAnotherInstance(const std::string& target) override;
  void ShowFailure(const std::string& description) override;
  void ShowProbeUnavailable(const std::string& reason) override;

 signals:
  void scannerTabPressed();
  // The activation steps ran (the scanner window follows this window's place).
  void activated();
  // The saved targets as now listed (the command panel's address list follows them).
  void targetsChanged(const std::vector<std::string>& entries);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildTranscript();
  void BuildMenus();
  QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                   const QKeySequence& key = {});
  void BuildEditMenu();
  void BuildLogMenu();
  void BuildSettingsMenus();
  void BuildViewMenu();
  void AnchorControls();
  void BuildKeys();
  void ResizeHeight(int height);
  // Edit
  void CopyPingResult();
  void CopyLastField();
  void CopyIpconfigResult();
  // Ping log
  void ChooseLogMode(LogMode mode);
  void StopLogSaving();
  void OpenPingLog();
  void SyncLogMarks();
  // Target list
  void BuildTargetList();
  void ShowTargets(const ListResult& result);  // fills List1 (and the panel's List2)
  void AddTarget();
  void DeleteTarget();
  void PickTarget();
  int SelectedTargetRow() const;  // the selected row of List1, -1 for none
  void CopyTargetList();
  void PasteTarget();
  void ShowListFailure(const std::string& error);
  // Probe settings
  void ChooseFixedSize(QAction* item, int copies);
  void ChooseRotatingMode();
  void ChooseMultiBufferSizes();
  void Activate();
  void FocusWindowChanged(QWindow* window);
  void StartFromUser();

  DesktopServices& desktop_;
  NameResolver& resolver_;
  AddressListStore& store_;
  ProcessState& shared_;
  PingSession session_;
  std::array<std::int32_t, 4> rotationSizes_{16, 32, 64, 1024};

  QWidget* content_ = nullptr;  // Picture1, and the latency graph under it when shown
  QWidget* picture1_ = nullptr;
  QLineEdit* textIP_ = nullptr;
  QListView* list1_ = nullptr;
  TargetListModel* targets_ = nullptr;  // List1's rows
  QPushButton* command3_ = nullptr;
  QPushButton* command4_ = nullptr;
  QPushButton* commandPing_ = nullptr;
  QPushButton* commandStop_ = nullptr;
  QPushButton* commandIpconfig_ = nullptr;
  QFrame* text11_ = nullptr;
  TranscriptView* text12_ = nullptr;
  QScrollBar* vScroll1_ = nullptr;
  QPlainTextEdit* text5_ = nullptr;
  QPlainTextEdit* text6_ = nullptr;
  QPlainTextEdit* text1_ = nullptr;
  QLabel* text2_ = nullptr;
  CommandPanel* text111_ = nullptr;  // the command panel, over the ping display
  QPointer<DialogHelp> dialogHelp_;
  DialogMultiBuffer* dialogMultiBuffer_ = nullptr;
  QMenu* mnuExportPing_ = nullptr;
  QAction* mnuExpAll_ = nullptr;
  QAction* mnuExpTimeout_ = nullptr;
  QAction* mnuExpSucceed_ = nullptr;
  QAction* mnuStopLog_ = nullptr;
  QAction* mnubm1_ = nullptr;
  LatencyRecord* latency_ = nullptr;
  LatencyGraph* graph_ = nullptr;
  OutageAlerts* alerts_ = nullptr;
  QAction* mnuLatencyGraph_ = nullptr;
  QAction* mnuNotifyOutage_ = nullptr;

  QString lastFocusedField_ = "TextIP";
  bool otherOwnWindowWasActive_ = false;
  bool activated_ = false;   // the first activation has run
  bool placed_ = false;      // centred once, or put where the user left it
  bool activating_ = false;  // activation steps yield; never nest them
};

}  // namespace korvane
