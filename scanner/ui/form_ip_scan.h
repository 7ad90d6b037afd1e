#pragma once
// The scanner window: a range of addresses, the result grid, the saved address groups.
// Thin: its scan session does the work, and the session's presenter tells this window
// what to draw.
#include <QMainWindow>
#include <functional>
#include <string>

#include "core/process_state.h"
#include "core/scan_rules.h"
#include "core/worker_report.h"
#include "lists/engine/address_list_store.h"
#include "platform/desktop/desktop_services.h"
#include "scanner/engine/scan_session.h"
#include "scanner/engine/worker_launcher.h"
#include "scanner/present/scan_grid_presenter.h"
#include "scanner/present/scan_view.h"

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
  // Workers start from `workerFolder` until InstallWorker puts the worker into the folder
  // it chooses; `lookups` says where the MAC lookups at the end of a scan read (the
  // system's when left empty).
  FormIPScan(DesktopServices& desktop, ProcessState& shared, ScanOptions& options,
             AddressListStore& store, WorkerLauncher& launcher, std::string workerFolder,
             ScanLookupConfig lookups = {}, QWidget* parent = nullptr);
  ~FormIPScan() override;

  // Program start: puts the scan worker into its folder (a failure is shown).
  void InstallWorker();
  // Window start: report hook, group list, the default range around `localAddress`.
  void Load(const std::string& localAddress);
  const QString& LastFocusedField() const { return lastFocusedField_; }
  static bool IsMainTabPress(int xTwips, int yTwips);
  // Where the MAC cells' tool tips take vendor names from (a MAC "00-14-BF-3A-2C-11" to
  // its vendor, empty when unknown). By default the IEEE registries on this machine.
  void SetVendorSource(std::function<std::string(const std::string& mac)> source);

  // ScanView
  void ShowStatusText(const std::string& text) override;
  void SetStartAndFilterEnabled(bool enabled) override;
  void SetScrollBar(int minimum, int maximum, int value) override;
  void DrawGridRows(const GridRows& rows) override;
  void ShowCounters(const std::string& alive, const std::string& separator,
                    const std::string& dead) override;
  void ShowMessage(ScanMessageIcon icon, const std::string& text) override;
  void ShowFailure(const std::string& description) override;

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
  void BuildGroupPanel();
  void BuildRangeControls();
  void BuildResultControls();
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
  void ShowExportFailure();
  void OpenExport(const QString& path);
  void TextIP2GotFocus();
  void CopyFirstToSecond();

  DesktopServices& desktop_;
  ProcessState& shared_;
  ScanOptions& options_;
  AddressListStore& store_;
  ScanSession session_;
  ScanGridPresenter presenter_;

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
