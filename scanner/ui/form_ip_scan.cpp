#include "scanner/ui/form_ip_scan.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <QDateTime>
#include <QDir>

#include "core/list_file.h"
#include "scanner/export/scan_export.h"
#include "core/product.h"
#include "lists/ui/form_add_ipg.h"
#include "platform/files/mac_vendors.h"
#include "platform/desktop/menu_keys.h"
#include "platform/desktop/scroll_wheel.h"
#include "platform/desktop/tab_strip.h"
#include "scanner/ui/frm_options.h"
#include "scanner/ui/scan_grid.h"

namespace korvane {
namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }
constexpr int kExtra = TabbedWindowExtraWidth;  // widens the range row and the grid

// The group entry as the list file holds it (the item shows it in another form).
QString StoredEntry(const QListWidgetItem* item) {
  return QString::fromStdString(item->data(Qt::UserRole).toByteArray().toStdString());
}

QString Trimmed(QString text) {
  while (text.startsWith(' ')) text.remove(0, 1);
  while (text.endsWith(' ')) text.chop(1);
  return text;
}

// The background: the tab strip (IP Scanner selected) over a light body.
const QColor kBodyTop(0xe4, 0xeb, 0xf3);
class Picture2 : public QWidget {
 public:
  explicit Picture2(FormIPScan* form) : QWidget(form), form_(form) {
    setObjectName("Picture2");
    setMouseTracking(true);
    AddMainTabs(this, MainTab::Scanner, kBodyTop, QColor(0x10, 0x16, 0x20));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintTabbedBody(p, rect(), kBodyTop, QColor(0xc4, 0xd1, 0xdf));
  }
  void mousePressEvent(QMouseEvent* e) override {
    QPoint pos = e->position().toPoint();
    if (FormIPScan::IsMainTabPress(PixelsToTwips(pos.x()), PixelsToTwips(pos.y())))
      emit form_->mainTabPressed();
  }

 private:
  FormIPScan* form_;
};

QPushButton* PanelButton(QWidget* parent, const char* name, const QString& caption,
                         const QString& tip, QRect geometry, const QString& colour = "#e8eef6",
                         int fontPixels = 13) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setGeometry(geometry);
  b->setStyleSheet(QString("QPushButton { color: %1; background: #34465e; font: bold %2px 'DejaVu Sans';"
                           " border: 2px solid #5a6b80; border-radius: 6px; }"
                           "QPushButton:pressed { border-color: #d0d8e0; }"
                           "QPushButton:disabled { color: #7a8696; background: #4a5566; }")
                       .arg(colour)
                       .arg(fontPixels));
  return b;
}

}  // namespace

bool FormIPScan::IsMainTabPress(int xTwips, int yTwips) { return xTwips < 2900 && yTwips < 290; }

namespace {

ScanSessionConfig SessionConfig(std::string workerFolder, ScanLookupConfig lookups,
                                std::function<void(const std::string&)> saveNewGroup) {
  ScanSessionConfig config;
  config.Scan.WorkerFolder = std::move(workerFolder);
  config.Scan.SaveNewGroup = std::move(saveNewGroup);
  config.Lookups = std::move(lookups);
  return config;
}

}  // namespace

FormIPScan::FormIPScan(DesktopServices& desktop, ProcessState& shared, ScanOptions& options,
                       AddressListStore& store, WorkerLauncher& launcher, std::string workerFolder,
                       ScanLookupConfig lookups, QWidget* parent)
    : QMainWindow(parent),
      desktop_(desktop),
      shared_(shared),
      options_(options),
      store_(store),
      session_(launcher, shared, options,
               SessionConfig(std::move(workerFolder), std::move(lookups), [this](const std::string& entry) {
                 ListResult result = store_.SaveNewGroup(entry);
                 if (result.changed || !result.outcome) ShowGroups(result);
               })),
      presenter_(session_, *this) {
  setObjectName("FormIPScan");
  setWindowTitle(ProductCaption);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  BuildControls();
  BuildMenus();
  // Ctrl+C and Ctrl+V in the fields run the Edit menu's Copy and Paste, not the fields' own.
  auto* menuKeys = new MenuKeysFirst(this);
  for (QWidget* field : std::initializer_list<QWidget*>{textIP_, textIP2_, list1_}) menuKeys->Watch(field);
  setFixedSize(TabbedWindowWidth, TabbedWindowHeight + menuBar()->sizeHint().height());
}

FormIPScan::~FormIPScan() = default;

void FormIPScan::BuildControls() {
  picture2_ = new Picture2(this);
  setCentralWidget(picture2_);
  picture2_->setFixedSize(TabbedWindowWidth, TabbedWindowHeight);
  picture2_->installEventFilter(this);
  BuildGroupPanel();
  BuildRangeControls();
  BuildResultControls();
  frmOptions_ = new FrmOptions(this);
}

// Left panel: the saved address groups.
void FormIPScan::BuildGroupPanel() {
  auto* picture3 = new QWidget(picture2_);
  picture3->setObjectName("Picture3");
  picture3->setGeometry(Px(240), Px(1320), Px(2295), Px(6495));
  picture3->setStyleSheet("QWidget#Picture3 { background: white; border: 1px solid #8a9aae; }");
  list1_ = new QListWidget(picture3);
  list1_->setObjectName("List1");
  list1_->setGeometry(2, 2, Px(2230), Px(6270));
  list1_->setFrameShape(QFrame::NoFrame);
  QFont listFont("DejaVu Sans");
  listFont.setPixelSize(11);
  list1_->setFont(listFont);
  // A group wider than the list ("192.168.103.0 - 192.168.103.255") wraps after its " - ".
  list1_->setWordWrap(true);
  list1_->setAlternatingRowColors(true);  // tells the two lines of a wrapped group from two groups
  QPalette listPalette = list1_->palette();
  listPalette.setColor(QPalette::AlternateBase, QColor(0xe2, 0xe9, 0xf3));
  list1_->setPalette(listPalette);
  list1_->installEventFilter(this);
  connect(list1_, &QListWidget::itemClicked, this, &FormIPScan::PickGroup);
  auto* add = PanelButton(picture2_, "Command3", "Add  IP G", "Add a IP Group to the List",
                          QRect(Px(255), Px(510), Px(1095), Px(615)), "#e8eef6", 10);
  auto* del = PanelButton(picture2_, "Command4", "Delete IP G", "Delete the Selected IP Group from List",
                          QRect(Px(1455), Px(510), Px(1095), Px(615)), "#e8eef6", 10);
  connect(add, &QPushButton::clicked, this, &FormIPScan::AddGroup);
  connect(del, &QPushButton::clicked, this, &FormIPScan::DeleteGroup);
}

// The range ("IP :" first "to" last "=") and the Start, Stop and Filter buttons.
void FormIPScan::BuildRangeControls() {
  auto label = [this](const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, picture2_);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet("QLabel { color: #1d2633; font: bold 13px 'DejaVu Sans'; }");
    return l;
  };
  auto field = [this](const char* name, QRect geometry) {
    auto* f = new QLineEdit(picture2_);
    f->setObjectName(name);
    f->setMaxLength(15);
    f->setAlignment(Qt::AlignCenter);
    f->setGeometry(geometry);
    f->setStyleSheet("QLineEdit { color: #0000C0; background: white; font: 15px 'DejaVu Sans';"
                     " border: 2px solid #5a6b80; border-radius: 5px; }");
    f->installEventFilter(this);
    return f;
  };
  // Each field shows a whole "255.255.255.255"; the buttons take the rest up to the
  // grid's right edge.
  label("Text9", "IP :", QRect(196, 42, 30, 26));
  textIP_ = field("TextIP", QRect(226, 40, 148, 30));
  label("Text8", "to", QRect(374, 42, 22, 26));
  textIP2_ = field("TextIP2", QRect(396, 40, 148, 30));
  auto* equal = new QPushButton("=", picture2_);
  equal->setObjectName("Command8");
  equal->setToolTip("Copy IP from Field1 to Field2");
  equal->setGeometry(546, 46, 16, 18);
  connect(equal, &QPushButton::clicked, this, &FormIPScan::CopyFirstToSecond);

  commandPing_ = PanelButton(picture2_, "CommandPing", "Start", "Start Scan",
                             QRect(570, 34, 100, 41), "#40E040");
  commandStop_ = PanelButton(picture2_, "CommandStop", "Stop", "Stop Current Scan",
                             QRect(676, 34, 100, 41), "#F04040");
  command7_ = PanelButton(picture2_, "Command7", "Filter", "Filter Scan Result",
                          QRect(782, 34, 100, 41), "#F0E040");
  connect(commandPing_, &QPushButton::clicked, this, &FormIPScan::StartScan);
  connect(commandStop_, &QPushButton::clicked, this, [this] { presenter_.StopScan(); });
  connect(command7_, &QPushButton::clicked, this, [this] {
    // The filter menu pops up left of and just below the button.
    QPoint at = command7_->mapToGlobal(QPoint(-Px(1750), command7_->height() + Px(20)));
    mnuFilter_->popup(at);
  });
}

// The status line (count-down, "OK", the link to the website), the grid and its scroll bar.
void FormIPScan::BuildResultControls() {
  text2_ = new QLabel(picture2_);
  text2_->setObjectName("Text2");
  text2_->setGeometry(Px(2925), 74, Px(8460) + kExtra, 16);
  text2_->setAlignment(Qt::AlignCenter);
  text2_->setCursor(Qt::PointingHandCursor);
  text2_->setStyleSheet("QLabel { color: #0000FF; font: 12px 'DejaVu Sans'; }");
  text2_->setMouseTracking(true);
  text2_->installEventFilter(this);

  grid_ = new ScanGrid(picture2_);
  SetVendorSource(SystemMacVendor);
  grid_->setGeometry(Px(2925), Px(1350), Px(8460) + kExtra, Px(6495));
  vScroll1_ = new QScrollBar(Qt::Vertical, picture2_);
  vScroll1_->setObjectName("VScroll1");
  vScroll1_->setGeometry(grid_->geometry().right() + 1, Px(1350), 19, Px(6480));
  vScroll1_->setRange(0, 0);
  vScroll1_->setPageStep(26);
  connect(vScroll1_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!settingScrollBar_) presenter_.ScrollBarMoved(value);
  });
  ScrollBarTakesWheel(grid_, vScroll1_);
}

void FormIPScan::BuildMenus() {
  auto item = [this](QMenu* menu, const char* name, const QString& caption,
                     const QKeySequence& key = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  QMenu* file = menuBar()->addMenu("&File");
  connect(item(file, "mnuAddIP", "Add IP Address", Qt::Key_F2), &QAction::triggered, this,
          &FormIPScan::AddGroup);
  connect(item(file, "mnuDelIP", "Delete Seleted IP", Qt::Key_F3), &QAction::triggered, this,
          &FormIPScan::DeleteGroup);
  file->addSeparator();
  connect(item(file, "mnuWebsite", "Goto Our Website", Qt::Key_F11), &QAction::triggered, this,
          [this] { desktop_.OpenUrl(ProductWebsite); });
  connect(item(file, "mnuOptions", "Options", Qt::Key_F12), &QAction::triggered, this,
          &FormIPScan::ShowOptions);
  file->addSeparator();
  connect(item(file, "mnuExit", "Exit", QKeySequence("Ctrl+Q")), &QAction::triggered, this,
          &QWidget::close);

  QMenu* edit = menuBar()->addMenu("&Edit");
  connect(item(edit, "mnuCopy", "Copy", QKeySequence("Ctrl+C")), &QAction::triggered, this,
          &FormIPScan::CopyFocusedText);
  connect(item(edit, "mnuCopyIP", "Copy IP List", Qt::Key_F4), &QAction::triggered, this,
          &FormIPScan::CopyGroupList);
  connect(item(edit, "mnuPaste", "Paste", QKeySequence("Ctrl+V")), &QAction::triggered, this,
          &FormIPScan::PasteGroup);
  edit->addSeparator();
  connect(item(edit, "mnuExpScan2ExcelTxt", "Export IP Scan Result to Txt"), &QAction::triggered,
          this, &FormIPScan::ExportScanToText);
  connect(item(edit, "mnuExpScan2Excel", "Export IP Scan Result to Excel"), &QAction::triggered,
          this, &FormIPScan::ExportScanToSpreadsheet);

  mnuFilter_ = menuBar()->addMenu("&Filter");
  mnuFilter_->setObjectName("mnuFilter");
  connect(item(mnuFilter_, "mnuActiveIP", "Show Active IP", Qt::Key_F7), &QAction::triggered, this,
          [this] { presenter_.ApplyFilter(ScanFilter::Active); });
  connect(item(mnuFilter_, "mnuInactiveIP", "Show Inactive IP", Qt::Key_F8), &QAction::triggered,
          this, [this] { presenter_.ApplyFilter(ScanFilter::Inactive); });
  connect(item(mnuFilter_, "mnuAllIP", "Show All", Qt::Key_F9), &QAction::triggered, this,
          [this] { presenter_.ApplyFilter(ScanFilter::All); });

  QMenu* help = menuBar()->addMenu("&Help");
  connect(item(help, "mnuHowToUse", "How to Use ?", Qt::Key_F1), &QAction::triggered, this,
          &FormIPScan::helpRequested);
  connect(item(help, "mnuAbout", "About Korvane", Qt::Key_F5), &QAction::triggered, this,
          &FormIPScan::aboutRequested);
}

void FormIPScan::InstallWorker() {
  if (const Status installed = session_.InstallWorker(); !installed)
    ShowFailure(installed.error());
}

void FormIPScan::Load(const std::string& localAddress) {
  if (const Status hooked = session_.HookReports(); !hooked)
    ShowFailure(hooked.error());
  presenter_.ClearGridRows();
  ShowGroups(store_.LoadGroupList());
  textIP_->setText(QString::fromStdString(DefaultRangeStart(localAddress)));
  textIP2_->setText(QString::fromStdString(DefaultRangeEnd(textIP_->text().toStdString())));
}

void FormIPScan::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  setWindowTitle(ProductCaption);
  lastFocusedField_ = "TextIP";
}

void FormIPScan::closeEvent(QCloseEvent* event) {
  // Closing the scanner ends the program, as closing the main window does.
  session_.Close();
  shared_.ConsoleStopRequested = true;
  event->accept();
  QApplication::quit();
}

void FormIPScan::StartScan() {
  session_.StartScan(textIP_->text().toStdString(), textIP2_->text().toStdString());
}

// ScanView ---------------------------------------------------------------------------

void FormIPScan::ShowStatusText(const std::string& text) { text2_->setText(QString::fromStdString(text)); }

void FormIPScan::SetStartAndFilterEnabled(bool enabled) {
  commandPing_->setEnabled(enabled);
  command7_->setEnabled(enabled);
}

void FormIPScan::SetScrollBar(int minimum, int maximum, int value) {
  settingScrollBar_ = true;
  vScroll1_->setRange(minimum, maximum);
  vScroll1_->setValue(value);
  settingScrollBar_ = false;
}

void FormIPScan::SetVendorSource(std::function<std::string(const std::string& mac)> source) {
  grid_->SetVendorSource([source = std::move(source)](const QString& mac) {
    return QString::fromStdString(source(mac.toStdString()));
  });
}

void FormIPScan::DrawGridRows(const GridRows& rows) {
  std::vector<GridRowView> views;
  for (const GridRow& r : rows) {
    views.push_back({{QString::fromStdString(r.No), QString::fromStdString(r.Address),
                      QString::fromStdString(r.Ping), QString::fromStdString(r.Host),
                      QString::fromStdString(r.Mac), QString::fromStdString(r.Ttl)},
                     QColor::fromRgb(static_cast<QRgb>(r.Colour))});
  }
  grid_->SetRows(std::move(views));
}

void FormIPScan::ShowCounters(const std::string& alive, const std::string& separator,
                              const std::string& dead) {
  grid_->SetCounters(QString::fromStdString(alive), QString::fromStdString(separator),
                     QString::fromStdString(dead));
}

void FormIPScan::ShowFailure(const std::string& description) {
  // The window's failure boxes end in " (detail)", also when there is no detail.
  ShowMessage(ScanMessageIcon::Warning, description + " ()");
}

void FormIPScan::ShowMessage(ScanMessageIcon icon, const std::string& text) {
  desktop_.ShowMessage(this, "Korvane", QString::fromStdString(text),
                       icon == ScanMessageIcon::Error ? DesktopServices::Icon::Critical
                                                      : DesktopServices::Icon::Warning);
}

// Small handlers ------------------------------------------------------------------------

bool FormIPScan::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
      if (watched == textIP_) lastFocusedField_ = "TextIP";
      else if (watched == textIP2_) TextIP2GotFocus();
      else if (watched == list1_) lastFocusedField_ = "List1";
      break;
    case QEvent::KeyPress: {
      int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Return && key != Qt::Key_Enter) break;
      if (watched == textIP_) {
        textIP2_->setFocus();
        TextIP2GotFocus();  // also where the window is not active and no focus event comes
        textIP2_->setSelection(0, 55);
        return true;
      }
      if (watched == textIP2_) {
        StartScan();
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (watched == picture2_) {
        text2_->setStyleSheet("QLabel { color: #0000FF; font: 12px 'DejaVu Sans'; }");
      } else if (watched == text2_) {
        text2_->setStyleSheet("QLabel { color: #FF0000; font: 12px 'DejaVu Sans'; }");
        presenter_.PointAtStatus();
      }
      break;
    case QEvent::MouseButtonPress:
      if (watched == text2_)
        text2_->setStyleSheet("QLabel { color: #FF0000; font: bold 12px 'DejaVu Sans'; }");
      break;
    case QEvent::MouseButtonRelease:
      if (watched == text2_) {
        text2_->setStyleSheet("QLabel { color: #FF0000; font: 12px 'DejaVu Sans'; }");
        desktop_.OpenUrl(ProductWebsite);
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void FormIPScan::TextIP2GotFocus() {
  if (Trimmed(textIP2_->text()).isEmpty()) {
    textIP2_->setText(Trimmed(textIP_->text()));
    textIP2_->end(false);
  }
  lastFocusedField_ = "TextIP2";
}

void FormIPScan::CopyFirstToSecond() {
  textIP2_->setText(Trimmed(textIP_->text()));
  textIP2_->setFocus();
  textIP2_->end(false);
}

void FormIPScan::ShowOptions() {
  QString speed, thread;
  // Shown as it is now, so a cancelled change is forgotten.
  frmOptions_->SetFastSweep(options_.FastSweep);
  if (!frmOptions_->Run(QString::fromStdString(ScanSpeedText(options_.ScanDelay)),
                        QString::number(options_.ThreadRate), speed, thread))
    return;
  options_.ScanDelay = ScanDelayFromSpeedText(speed.toStdString());
  options_.ThreadRate = ThreadRateFromText(thread.toStdString());
  options_.FastSweep = frmOptions_->FastSweep();
}

// Copy and exports ------------------------------------------------------------------

void FormIPScan::CopyFocusedText() {
  desktop_.SetClipboardText(QString());
  if (lastFocusedField_ == "List1") {
    QListWidgetItem* item = list1_->currentItem();
    desktop_.SetClipboardText(item && item->isSelected() ? StoredEntry(item) : QString());
    return;
  }
  QLineEdit* field = lastFocusedField_ == "TextIP2" ? textIP2_ : textIP_;
  desktop_.SetClipboardText(field->hasSelectedText() ? field->selectedText() : field->text());
}

namespace {
// A name for an export that says when the scan was saved, proposed in the home folder.
QString ProposedExportPath(const char* suffix) {
  return QDir::home().filePath(
      QString("Korvane_Scan_%1.%2").arg(QDateTime::currentDateTime().toString("yyyy-MM-dd_HHmmss"), suffix));
}

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

void FormIPScan::ShowExportFailure() {
  desktop_.ShowMessage(this, "Korvane", Text(ExportFailMessage), DesktopServices::Icon::Critical);
}

void FormIPScan::OpenExport(const QString& path) {
  // The export is written; where no program opens it, the user learns where it is.
  if (const Status opened = desktop_.OpenFile(path); !opened)
    desktop_.ShowMessage(this, "Korvane", QString::fromStdString(opened.error()), DesktopServices::Icon::Warning);
}

void FormIPScan::ExportScanToSpreadsheet() {
  // Exports read the completed scan, whatever filter is shown.
  const ScanTable snapshot = session_.Snapshot();
  QString path = desktop_.AskSaveFile(this, "Export IP Scan Result to Excel", QDir::homePath(),
                                      ProposedExportPath("xlsx"), "Excel Workbook (*.xlsx)", "xlsx");
  if (path.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Status written = WriteScanXlsx(path, snapshot, QDateTime::currentDateTime());
  QApplication::restoreOverrideCursor();
  if (!written) return ShowExportFailure();
  OpenExport(path);
}

void FormIPScan::ExportScanToText() {
  const ScanTable snapshot = session_.Snapshot();
  if (snapshot.size() <= 1) {
    desktop_.ShowMessage(this, Text(NoRowsTitle), Text(NoRowsMessage), DesktopServices::Icon::Warning);
    return;
  }
  QString path = desktop_.AskSaveFile(this, "Export IP Scan Result to Txt", QDir::homePath(),
                                      ProposedExportPath("txt"), "Text Files (*.txt)", "txt");
  if (path.isEmpty()) return;
  const Result<TextExportOutcome> written = WriteScanText(path, snapshot);
  if (!written || *written != TextExportOutcome::Written) return ShowExportFailure();
  OpenExport(path);
}

// Address groups ----------------------------------------------------------------------

void FormIPScan::ShowGroups(const ListResult& result) {
  list1_->clear();
  for (const auto& entry : result.entries) {
    // Shown as "first - last"; every command works on the stored entry behind it.
    auto* item = new QListWidgetItem(QString::fromStdString(GroupDisplayText(entry)), list1_);
    item->setData(Qt::UserRole, QByteArray::fromStdString(entry));  // the file's own bytes
  }
  if (!result.outcome)
    desktop_.ShowMessage(this, "Korvane", QString::fromStdString(result.outcome.error()) + " ()",
                         DesktopServices::Icon::Warning);
}

void FormIPScan::AddGroup() {
  std::string entry = FormAddIPG::Ask(this, QPoint(PixelsToTwips(x()), PixelsToTwips(y())), desktop_);
  if (entry.empty()) return;
  ListResult result = store_.SaveNewGroup(entry);
  if (result.changed || !result.outcome) ShowGroups(result);
}

void FormIPScan::DeleteGroup() {
  QListWidgetItem* selected = list1_->currentItem();
  if (!selected || !selected->isSelected()) return;
  int position = list1_->row(selected);
  ShowGroups(store_.DeleteGroup(selected->data(Qt::UserRole).toByteArray().toStdString()));
  if (list1_->count() > 0) {
    list1_->setCurrentRow(std::min(position, list1_->count() - 1));
    PickGroup();
  }
}

void FormIPScan::PickGroup() {
  QListWidgetItem* item = list1_->currentItem();
  if (!item || !item->isSelected()) return;
  std::string entry = item->data(Qt::UserRole).toByteArray().toStdString();
  if (Trimmed(QString::fromStdString(entry)).isEmpty()) return;
  textIP_->setText(QString::fromStdString(GroupFirstAddress(entry)));
  textIP2_->setText(QString::fromStdString(GroupLastAddress(entry)));
}

void FormIPScan::CopyGroupList() {
  QStringList lines;
  for (int i = 0; i < list1_->count(); ++i) lines << StoredEntry(list1_->item(i));
  CopyListToClipboard(desktop_, lines);
}

void FormIPScan::PasteGroup() {
  if (lastFocusedField_ == "TextIP") textIP_->setText(desktop_.ClipboardText());
}

}  // namespace korvane
