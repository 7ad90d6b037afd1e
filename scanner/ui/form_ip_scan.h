#pragma once
// The scanner window: a range of addresses, the result grid, the saved address groups.
// Thin: the scan controller does the work and tells this window what to draw.
#include <QMainWindow>
#include <memory>
#include <string>

#include "core/process_state.h"
#include "core/scan_rules.h"
#include "core/worker_report.h"
#include "lists/address_list_store.h"
#include "platform/desktop_services.h"
#include "scanner/lookups/scan_lookups.h"
#include "scanner/report_receiver.h"
#include "scanner/scan_controller.h"
#include "scanner/worker_launcher.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;

namespace korvane {

class FrmOptions;
class ScanGrid;

class FormIPScan : public QMainWindow, public ScanView {
  Q_OBJECT
 public:
  FormIPScan(DesktopServices& desktop, ProcessState& shared, ScanProgress& scan,
             ScanOptions& options, AddressListStore& store, WorkerLauncher& launcher,
             std::string dataFolder, QWidget* parent = nullptr);
  ~FormIPScan() override;

  // Window start: report hook, group list, the default range around `localAddress`.
  void Load(const std::string& localAddress);
  ScanController& Controller() { return *controller_; }
  ReportReceiver& Reports() { return reports_; }
  const QString& LastFocusedField() const { return lastFocusedField_; }
  static bool IsMainTabPress(int xTwips, int yTwips);

  // ScanView
  void ShowStatusText(const std::string& text) override;
  void SetStartAndFilterEnabled(bool enabled) override;
  void SetScrollBar(int minimum, int maximum, int value) override;
  void DrawGridRows(const GridRows& rows) override;
  void ShowCounters(const std::string& alive, const std::string& separator,
                    const std::string& dead) override;
  void ShowMessage(ScanMessageIcon icon, const std::string& text) override;

 signals:
  void mainTabPressed();
  void helpRequested();
  void aboutRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void StartScan();
  void ShowGroups(const ListResult& result);
  void AddGroup();
  void DeleteGroup();
  void PickGroup();
  void CopyGroupList();
  void PasteGroup();
  void ShowOptions();
  void CopyFocusedText();
  void ExportScanToSpreadsheet();
  void ExportScanToText();
  void TextIP2GotFocus();
  void CopyFirstToSecond();

  DesktopServices& desktop_;
  ProcessState& shared_;
  ScanOptions& options_;
  AddressListStore& store_;
  ReportReceiver reports_;
  std::unique_ptr<ScanController> controller_;
  std::unique_ptr<ScanLookups> lookups_;  // the MAC lookups at completion

  QWidget* picture2_ = nullptr;
  QLineEdit* textIP_ = nullptr;
  QLineEdit* textIP2_ = nullptr;
  QPushButton* commandPing_ = nullptr;
  QPushButton* commandStop_ = nullptr;
  QPushButton* command7_ = nullptr;
  QLabel* text2_ = nullptr;
  ScanGrid* grid_ = nullptr;
  QScrollBar* vScroll1_ = nullptr;
  QListWidget* list1_ = nullptr;
  QMenu* mnuFilter_ = nullptr;
  FrmOptions* frmOptions_ = nullptr;
  QString lastFocusedField_ = "TextIP";
  bool settingScrollBar_ = false;  // a change the controller made, not the user
};

}  // namespace korvane
