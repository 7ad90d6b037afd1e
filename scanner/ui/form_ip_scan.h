#pragma once
// The scanner window: a range of addresses, the result grid, the saved address groups.
// Thin: its scan session does the work, and the session's presenter tells this window
// what to draw.
#include <QColor>
#include <QMainWindow>
#include <QSet>
#include <QTimer>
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
class QProgressBar;
class QPushButton;
class QScrollBar;

namespace korvane {

class AnchorLayout;
class FrmOptions;
class LayoutMemory;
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
  // Where the grid's column widths are kept between runs (key "FormIPScan/columns");
  // nullptr: nothing is kept. The widths kept are applied at once.
  void SetLayoutMemory(LayoutMemory* memory);
  // Keeps the columns' widths, if the user changed them, in the layout memory.
  void SaveColumns();
  // The status line's text colour (hover: the mouse is over it while it is a link), and
  // the darkest ground behind it; fixed colours, so they do not follow the palette.
  static QColor StatusColour(bool hover);
  static QColor StatusGround();

  // ScanView
  void ShowStatusText(const std::string& text) override;
  void SetStatusIsLink(bool link) override;
  void ShowProgress(const ScanProgressView& progress) override;
  void ShowSort(GridSort sort) override;
  void SetStartAndFilterEnabled(bool enabled) override;
  void SetScrollBar(int minimum, int maximum, int value) override;
  void DrawGridRows(const GridRows& rows) override;
  void ShowCounters(const std::string& alive, const std::string& separator,
                    const std::string& dead) override;
  void ShowMessage(ScanMessageIcon icon, const std::string& text) override;
  void ShowFailure(const std::string& description) override;

 signals:
  // The tab strip's Ping tab, Ctrl+Tab or Alt+1.
  void mainTabPressed();
  // "Ping This Address" of a grid row's menu: the main window pings it.
  void pingAddressRequested(const QString& address);
  void helpRequested();
  void aboutRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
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
  void SetUpKeyboard();
  void FollowPalette();
  void SetStatusStyle(bool hover, bool bold);
  // The grid's selection, kept by address so it holds across scrolling and sorting.
  void ShowRows();
  void SelectRange(int from, int to);
  void RowPressed(int gridRow, Qt::KeyboardModifiers modifiers);
  void CursorKey(int key, Qt::KeyboardModifiers modifiers);
  void RowMenu(int gridRow, const QPoint& globalPos);
  void CopySelectedRows();
  void ScanSlash24(const std::string& address);
  void Filter(ScanFilter mode);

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
  QProgressBar* progress_ = nullptr;
  AnchorLayout* layout_ = nullptr;
  ScanGrid* grid_ = nullptr;
  QScrollBar* vScroll1_ = nullptr;
  QListWidget* list1_ = nullptr;
  QMenu* mnuFilter_ = nullptr;
  QMenu* gridMenu_ = nullptr;
  GridRow menuRow_;  // the row the grid's menu acts on
  FrmOptions* frmOptions_ = nullptr;
  QString lastFocusedField_ = "TextIP";
  bool settingScrollBar_ = false;  // a change the controller made, not the user
  bool statusIsLink_ = false;
  int statusStyle_ = -1;           // the status line's look now (SetStatusStyle)
  GridRows shownRows_;             // what the presenter drew last
  QSet<QString> selected_;         // addresses of the selected rows
  int anchor_ = -1, current_ = -1;  // shown positions: where a Shift selection starts, the keyboard's row
  LayoutMemory* layoutMemory_ = nullptr;
  bool columnsChanged_ = false;
};

}  // namespace korvane
