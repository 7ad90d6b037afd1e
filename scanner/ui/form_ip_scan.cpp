/*
 * The scanner window: it takes a range of addresses, starts scans through its ScanSession and
 * draws whatever its ScanGridPresenter reports through the ScanView overrides. The constructor
 * builds the controls, then the menus, then the keys and accessible names, then the palette
 * colours. Load must run before a scan, because it hooks the worker's reports and fills the group
 * list and the default range. The window keeps the grid's selection itself, as addresses in
 * selected_ plus the anchor_ and current_ positions, and redraws it over the last rows the
 * presenter sent. Closing the window saves the column widths, closes the session, raises the
 * shared stop flag and quits the application.
 */
#include "scanner/ui/form_ip_scan.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QProgressBar>
#include <QShortcut>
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

#include "core/contrast.h"
#include "core/list_file.h"
#include "scanner/export/scan_export.h"
#include "core/product.h"
#include "lists/ui/form_add_ipg.h"
#include "platform/files/mac_vendors.h"
#include "platform/desktop/anchor_layout.h"
#include "platform/desktop/layout_memory.h"
#include "platform/desktop/menu_keys.h"
#include "platform/desktop/scroll_wheel.h"
#include "platform/desktop/tab_strip.h"
#include "scanner/ui/form_ip_scan_text.h"
#include "scanner/ui/frm_options.h"
#include "scanner/ui/scan_grid.h"

namespace korvane {
using scanner_window::StoredEntry;
using scanner_window::Trimmed;
namespace {

// Design places are given in twips; Px turns one into pixels through TwipsToPixels, so every
// Px(...) geometry below scales with it.
constexpr int Px(int twips) { return TwipsToPixels(twips); }
constexpr int kExtra = TabbedWindowExtraWidth;  // widens the range row and the grid


// The background: the tab strip (IP Scanner selected) over a light body.
const QColor kBodyTop(0xe4, 0xeb, 0xf3);
// The lower end of the body's gradient; StatusGround also returns it as the ground that the status
// text's colour is checked against.
const QColor kBodyBottom(0xc4, 0xd1, 0xdf);
// The group list's alternate row colour, which FollowPalette keeps only while the palette's text
// stays readable on it.
const QColor kListAlternate(0xe2, 0xe9, 0xf3);

// Rgb drops the alpha byte to give the plain 0xRRGGBB value that ContrastRatio and
// ReadableTextColour take, and FromRgb turns such a value back into a colour.
QColor FromRgb(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }
std::uint32_t Rgb(const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); }
// The central widget: it paints the tab strip and the gradient body, and turns a press on the Ping
// tab's area into the form's mainTabPressed signal.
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
    PaintTabbedBody(p, rect(), kBodyTop, kBodyBottom);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The press is changed to twips so that IsMainTabPress can compare it with design coordinates,
    // whatever the pixel scale.
    QPoint pos = e->position().toPoint();
    if (FormIPScan::IsMainTabPress(PixelsToTwips(pos.x()), PixelsToTwips(pos.y())))
      emit form_->mainTabPressed();
  }

 private:
  FormIPScan* form_;
};

// Makes a styled button at its pixel geometry; `colour` is the caption's colour and `fontPixels`
// its size. The caller still has to anchor the button in the layout.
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

// A press counts as the Ping tab when it lies left of 2900 and above 290 twips: (1000, 100) does,
// while (3000, 100) and (1000, 300) do not.
bool FormIPScan::IsMainTabPress(int xTwips, int yTwips) { return xTwips < 2900 && yTwips < 290; }

namespace {

// Packs the worker folder, the new-group callback and the lookup settings into one session config,
// moving each value in.
ScanSessionConfig SessionConfig(std::string workerFolder, ScanLookupConfig lookups,
                                std::function<void(const std::string&)> saveNewGroup) {
  ScanSessionConfig config;
  config.Scan.WorkerFolder = std::move(workerFolder);
  config.Scan.SaveNewGroup = std::move(saveNewGroup);
  config.Lookups = std::move(lookups);
  return config;
}

}  // namespace

// session_ is built before presenter_ because the header declares it first, and the presenter is
// handed the finished session. store_ is declared earlier still, so the callback below can use it.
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
                 // The session calls this when a scan saves a new group. The result reaches
                 // ShowGroups when the list changed or when the save reported a failure.
                 ListResult result = store_.SaveNewGroup(entry);
                 if (result.changed || !result.outcome) ShowGroups(result);
               })),
      presenter_(session_, *this) {
  setObjectName("FormIPScan");
  setWindowTitle(ProductCaption);
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // The order matters: SetUpKeyboard finds widgets by name and FollowPalette reads list1_, so the
  // controls must exist before either runs.
  BuildControls();
  BuildMenus();
  SetUpKeyboard();
  FollowPalette();
  // Ctrl+C and Ctrl+V in the fields run the Edit menu's Copy and Paste, not the fields' own.
  auto* menuKeys = new MenuKeysFirst(this);
  // MenuKeysFirst is a child of the window, so it is deleted together with it.
  for (QWidget* field : std::initializer_list<QWidget*>{textIP_, textIP2_, list1_}) menuKeys->Watch(field);
  // The design's size; larger sizes give the grid the room. The layout holds the minimum.
  resize(TabbedWindowWidth, TabbedWindowHeight + menuBar()->sizeHint().height());
}

// The controls are Qt children of the window and are deleted with it.
FormIPScan::~FormIPScan() = default;

// picture2_ holds every control. The frmOptions_ dialog is created once here and reused by each
// ShowOptions call.
void FormIPScan::BuildControls() {
  picture2_ = new Picture2(this);
  setCentralWidget(picture2_);
  // Every control keeps its design place at the design size; the grid, the status line
  // and the group list take what a larger window adds.
  layout_ = new AnchorLayout(picture2_, QSize(TabbedWindowWidth, TabbedWindowHeight));
  // Mouse moves over the body reach eventFilter, which returns the status line to its plain look;
  // Picture2 turns on mouse tracking so moves arrive with no button held.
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
  // The panel keeps its width and grows only in height.
  layout_->AddAnchored(picture3, QRect(Px(240), Px(1320), Px(2295), Px(6495)), GrowHeight);
  picture3->setStyleSheet("QWidget#Picture3 { background: white; border: 1px solid #8a9aae; }");
  // A second layout inside the panel lets the list grow with it; the panel never shrinks below 100
  // pixels high.
  auto* panelLayout = new AnchorLayout(picture3, QSize(Px(2295), Px(6495)));
  panelLayout->SetMinimum(QSize(Px(2295), 100));
  list1_ = new QListWidget(picture3);
  list1_->setObjectName("List1");
  // The list sits 2 pixels inside the panel's border and grows both ways.
  panelLayout->AddAnchored(list1_, QRect(2, 2, Px(2230), Px(6270)), GrowBoth);
  list1_->setFrameShape(QFrame::NoFrame);
  QFont listFont("DejaVu Sans");
  listFont.setPixelSize(11);
  list1_->setFont(listFont);
  // A group wider than the list ("192.168.103.0 - 192.168.103.255") wraps after its " - ".
  list1_->setWordWrap(true);
  list1_->setAlternatingRowColors(true);  // tells the two lines of a wrapped group from two groups
  // The filter records which field last had focus, for LastFocusedField.
  list1_->installEventFilter(this);
  connect(list1_, &QListWidget::itemClicked, this, &FormIPScan::PickGroup);
  auto* add = PanelButton(picture2_, "Command3", "Add  IP G", "Add a IP Group to the List",
                          QRect(Px(255), Px(510), Px(1095), Px(615)), "#e8eef6", 10);
  auto* del = PanelButton(picture2_, "Command4", "Delete IP G", "Delete the Selected IP Group from List",
                          QRect(Px(1455), Px(510), Px(1095), Px(615)), "#e8eef6", 10);
  // Anchored with no growth flag, so both buttons keep their design place.
  layout_->AddAnchored(add, add->geometry());
  layout_->AddAnchored(del, del->geometry());
  connect(add, &QPushButton::clicked, this, &FormIPScan::AddGroup);
  connect(del, &QPushButton::clicked, this, &FormIPScan::DeleteGroup);
}

// The range ("IP :" first "to" last "=") and the Start, Stop and Filter buttons.
void FormIPScan::BuildRangeControls() {
  // Helper for the range row's centred bold labels, each anchored at the place it is given.
  auto label = [this](const char* name, const QString& text, QRect geometry) {
    auto* l = new QLabel(text, picture2_);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet("QLabel { color: #1d2633; font: bold 13px 'DejaVu Sans'; }");
    layout_->AddAnchored(l, geometry);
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
    // The filter gives these fields their Enter handling and focus tracking.
    f->installEventFilter(this);
    layout_->AddAnchored(f, geometry);
    return f;
  };
  // Each field shows a whole "255.255.255.255"; the buttons take the rest up to the
  // grid's right edge.
  label("Text9", "IP :", QRect(196, 42, 30, 26));
  // The range row is placed in pixels rather than twips, so it does not scale with Px.
  textIP_ = field("TextIP", QRect(226, 40, 148, 30));
  label("Text8", "to", QRect(374, 42, 22, 26));
  textIP2_ = field("TextIP2", QRect(396, 40, 148, 30));
  auto* equal = new QPushButton("=", picture2_);
  equal->setObjectName("Command8");
  equal->setToolTip("Copy IP from Field1 to Field2");
  // The "=" button keeps the default button look rather than PanelButton's style.
  layout_->AddAnchored(equal, QRect(546, 46, 16, 18));
  connect(equal, &QPushButton::clicked, this, &FormIPScan::CopyFirstToSecond);

  commandPing_ = PanelButton(picture2_, "CommandPing", "Start", "Start Scan",
                             QRect(570, 34, 100, 41), "#40E040");
  commandStop_ = PanelButton(picture2_, "CommandStop", "Stop", "Stop Current Scan",
                             QRect(676, 34, 100, 41), "#F04040");
  command7_ = PanelButton(picture2_, "Command7", "Filter", "Filter Scan Result",
                          QRect(782, 34, 100, 41), "#F0E040");
  // The range row keeps its place: the buttons stay next to the fields they act on.
  for (QPushButton* b : {commandPing_, commandStop_, command7_}) layout_->AddAnchored(b, b->geometry());
  connect(commandPing_, &QPushButton::clicked, this, &FormIPScan::StartScan);
  // Stop goes straight to the presenter, whereas Start first clears the selection in StartScan.
  connect(commandStop_, &QPushButton::clicked, this, [this] { presenter_.StopScan(); });
  connect(command7_, &QPushButton::clicked, this, [this] {
    // The filter menu pops up left of and just below the button.
    QPoint at = command7_->mapToGlobal(QPoint(-Px(1750), command7_->height() + Px(20)));
    // The same menu object as the menu bar's Filter entry, so both run the same actions.
    mnuFilter_->popup(at);
  });
}

// The status line (count-down, "OK", the link to the website), the grid and its scroll bar.
void FormIPScan::BuildResultControls() {
  text2_ = new QLabel(picture2_);
  text2_->setObjectName("Text2");
  // The status line runs over the grid's width and is 16 pixels high; it widens together with the
  // grid.
  const QRect statusPlace(Px(2925), 74, Px(8460) + kExtra, 16);
  layout_->AddAnchored(text2_, statusPlace, GrowWidth);
  text2_->setAlignment(Qt::AlignCenter);
  // statusStyle_ starts at -1, so this first call always applies a style sheet.
  SetStatusStyle(false, false);
  // Tracking lets hover over the link show with no button held.
  text2_->setMouseTracking(true);
  text2_->installEventFilter(this);

  // While a scan runs: addresses in, and the time left, at the right end of the status
  // line (whose short texts stand centred left of it). Hidden otherwise.
  progress_ = new QProgressBar(picture2_);
  progress_->setObjectName("ScanProgress");
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->setStyleSheet("QProgressBar { font: 10px 'DejaVu Sans'; color: #1d2633; background: #f4f7fa;"
                           " border: 1px solid #8a9aae; border-radius: 3px; }"
                           "QProgressBar::chunk { background: #9fd89f; }");
  // The bar is 262 pixels wide and ends one pixel left of the status line's right edge; MoveRight
  // keeps it there as the line widens.
  layout_->AddAnchored(progress_, QRect(statusPlace.right() - 262, 75, 262, 14), MoveRight);
  progress_->hide();

  grid_ = new ScanGrid(picture2_);
  // Has to follow the grid's creation, because it hands the source to grid_.
  SetVendorSource(SystemMacVendor);
  const QRect gridPlace(Px(2925), Px(1350), Px(8460) + kExtra, Px(6495));
  layout_->AddAnchored(grid_, gridPlace, GrowBoth);
  vScroll1_ = new QScrollBar(Qt::Vertical, picture2_);
  vScroll1_->setObjectName("VScroll1");
  // A 19 pixel bar just right of the grid, moving right and growing in height with it.
  layout_->AddAnchored(vScroll1_, QRect(gridPlace.right() + 1, Px(1350), 19, Px(6480)), MoveRight | GrowHeight);
  // It stays empty until the presenter first calls SetScrollBar.
  vScroll1_->setRange(0, 0);
  vScroll1_->setPageStep(GridRowCount);
  vScroll1_->setFocusPolicy(Qt::NoFocus);  // the grid's keys scroll it
  // SetScrollBar's setValue fires valueChanged at once; the flag keeps the presenter from taking
  // its own change for a user's scroll.
  connect(vScroll1_, &QScrollBar::valueChanged, this, [this](int value) {
    if (!settingScrollBar_) presenter_.ScrollBarMoved(value);
  });
  // Wheel turns over the grid or its viewport move the scroll bar, so every scroll goes through
  // the presenter.
  ScrollBarTakesWheel(grid_, vScroll1_);
  ScrollBarTakesWheel(grid_->viewport(), vScroll1_);

  connect(grid_, &ScanGrid::visibleRowsChanged, this, [this](int rows) {
    presenter_.SetVisibleRows(rows);
    // The page step takes the presenter's count, which may differ from the count the grid
    // reported.
    vScroll1_->setPageStep(presenter_.VisibleRows());
  });
  connect(grid_, &ScanGrid::headerClicked, this, [this](int column) {
    // The header's column index is cast directly to a GridColumn.
    presenter_.SortBy(static_cast<GridColumn>(column));
  });
  connect(grid_, &ScanGrid::rowPressed, this, &FormIPScan::RowPressed);
  connect(grid_, &ScanGrid::cursorKey, this, &FormIPScan::CursorKey);
  connect(grid_, &ScanGrid::rowMenuRequested, this, &FormIPScan::RowMenu);
  connect(grid_, &ScanGrid::copyRequested, this, &FormIPScan::CopySelectedRows);
  // SaveColumns reads this flag to keep only widths the user changed.
  connect(grid_, &ScanGrid::columnsChangedByUser, this, [this] { columnsChanged_ = true; });

  // A row's menu; it acts on the row it was opened on.
  gridMenu_ = new QMenu(this);
  gridMenu_->setObjectName("GridMenu");
  // Adds one grid menu action; each handler reads menuRow_ when triggered, so it acts on the row
  // the menu was last opened on.
  auto add = [this](const char* name, const QString& caption, auto handler) {
    QAction* a = gridMenu_->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  add("mnuGridCopyIP", "Copy Address",
      [this] { desktop_.SetClipboardText(QString::fromStdString(menuRow_.Address)); });
  add("mnuGridCopyMAC", "Copy MAC Address",
      [this] { desktop_.SetClipboardText(QString::fromStdString(menuRow_.Mac)); });
  add("mnuGridCopyRows", "Copy Selected Rows", [this] { CopySelectedRows(); });
  gridMenu_->addSeparator();
  add("mnuGridPing", "Ping This Address",
      [this] { emit pingAddressRequested(QString::fromStdString(menuRow_.Address)); });
  add("mnuGridScan24", "Scan This /24", [this] { ScanSlash24(menuRow_.Address); });
}

// The item helper sets a shortcut only when a key is given; the export entries have none.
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
  // Exit goes through close(), so closeEvent's saving and shutdown run as well.
  connect(item(file, "mnuExit", "Exit", QKeySequence("Ctrl+Q")), &QAction::triggered, this,
          &QWidget::close);

  QMenu* edit = menuBar()->addMenu("&Edit");
  // Ctrl+C and Ctrl+V belong to these menu actions; MenuKeysFirst sends the fields' own presses
  // here.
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

  // Kept as a member because the Filter button pops this same menu up.
  mnuFilter_ = menuBar()->addMenu("&Filter");
  mnuFilter_->setObjectName("mnuFilter");
  connect(item(mnuFilter_, "mnuActiveIP", "Show Active IP", Qt::Key_F7), &QAction::triggered, this,
          [this] { Filter(ScanFilter::Active); });
  connect(item(mnuFilter_, "mnuInactiveIP", "Show Inactive IP", Qt::Key_F8), &QAction::triggered,
          this, [this] { Filter(ScanFilter::Inactive); });
  connect(item(mnuFilter_, "mnuAllIP", "Show All", Qt::Key_F9), &QAction::triggered, this,
          [this] { Filter(ScanFilter::All); });

  QMenu* help = menuBar()->addMenu("&Help");
  connect(item(help, "mnuHowToUse", "How to Use ?", Qt::Key_F1), &QAction::triggered, this,
          &FormIPScan::helpRequested);
  connect(item(help, "mnuAbout", "About Korvane", Qt::Key_F5), &QAction::triggered, this,
          &FormIPScan::aboutRequested);
}

// A failure goes through ShowFailure, so its text gets the trailing " ()".
void FormIPScan::InstallWorker() {
  if (const Status installed = session_.InstallWorker(); !installed)
    ShowFailure(installed.error());
}

// A failed hook is shown but does not stop the grid, group list and range from being set.
void FormIPScan::Load(const std::string& localAddress) {
  if (const Status hooked = session_.HookReports(); !hooked)
    ShowFailure(hooked.error());
  presenter_.ClearGridRows();
  ShowGroups(store_.LoadGroupList());
  textIP_->setText(QString::fromStdString(DefaultRangeStart(localAddress)));
  // The end is derived from the start field's text as just set, not directly from localAddress.
  textIP2_->setText(QString::fromStdString(DefaultRangeEnd(textIP_->text().toStdString())));
}

void FormIPScan::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  setWindowTitle(ProductCaption);
  // Each showing starts again with the first range field counted as the last focused one.
  lastFocusedField_ = "TextIP";
}

void FormIPScan::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // Hiding also keeps the column widths, not only closing.
  SaveColumns();
}

void FormIPScan::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A change of the application's palette or the window's own palette recomputes the list's
  // alternate colour.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) FollowPalette();
}

// The group list follows the palette; its alternate rows keep the design's light blue
// only where the palette's text reads on it.
void FormIPScan::FollowPalette() {
  const QPalette app = QApplication::palette(list1_);
  const QColor text = app.color(QPalette::Text);
  QColor alternate = kListAlternate;
  // When the palette's text falls below the AA contrast on the light blue, a colour of nine parts
  // base to one part text is used. Example: white text (255,255,255) on base (30,30,30) gives
  // ((270+255)/10, ...) = (52,52,52).
  if (ContrastRatio(Rgb(text), Rgb(alternate)) < TextContrastAA) {
    const QColor base = app.color(QPalette::Base);
    alternate = QColor((base.red() * 9 + text.red()) / 10, (base.green() * 9 + text.green()) / 10,
                       (base.blue() * 9 + text.blue()) / 10);
  }
  QPalette listPalette;  // only this role set: the rest follows the application's palette
  listPalette.setColor(QPalette::AlternateBase, alternate);
  list1_->setPalette(listPalette);
}

// Keys, names for assistive technology, tab order ------------------------------------

void FormIPScan::SetUpKeyboard() {
  // Ctrl+Tab and Alt+1 go to the Ping tab; Alt+2 is this tab already.
  for (const char* key : {"Ctrl+Tab", "Alt+1"}) {
    // Both shortcuts belong to this window and emit the same signal as a press on the tab strip.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, &FormIPScan::mainTabPressed);
  }
  struct Named { const char* object; const char* name; const char* tip; };
  const Named names[] = {
      {"TextIP", "First address of the range", "First address of the range to scan"},
      {"TextIP2", "Last address of the range", "Last address of the range; Enter starts the scan"},
      {"Command8", "Copy first address to last", nullptr},
      {"CommandPing", "Start scan", nullptr},
      {"CommandStop", "Stop scan", nullptr},
      {"Command7", "Filter scan result", nullptr},
      {"Picture1", "Scan results", nullptr},
      {"List1", "Address groups", "Saved ranges: click one to put it into the fields"},
      {"Command3", "Add address group", nullptr},
      {"Command4", "Delete selected address group", nullptr},
      {"Text2", "Scan status", nullptr},
      {"ScanProgress", "Scan progress", nullptr},
      {"VScroll1", "Scroll scan results", nullptr},
  };
  // Any name that matches no child is skipped, so the table may list widgets that do not exist.
  for (const Named& n : names) {
    auto* w = findChild<QWidget*>(n.object);
    if (!w) continue;
    w->setAccessibleName(n.name);
    if (n.tip) w->setToolTip(n.tip);  // the design's own tool tips stay as they are
  }
  // Range, =, Start, Stop, Filter, the grid, the groups and their buttons.
  const QWidget* order[] = {textIP_, textIP2_, findChild<QWidget*>("Command8"), commandPing_, commandStop_,
                            command7_, grid_, list1_, findChild<QWidget*>("Command3"), findChild<QWidget*>("Command4")};
  // Each pair of neighbours gets chained: the 10 entries give 9 setTabOrder calls, and i + 1 <
  // size stops before the last entry.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
}

// Widths are saved before the session closes; ConsoleStopRequested is raised on the state shared
// with the rest of the process before quitting.
void FormIPScan::closeEvent(QCloseEvent* event) {
  // Closing the scanner ends the program, as closing the main window does.
  SaveColumns();
  session_.Close();
  shared_.ConsoleStopRequested = true;
  event->accept();
  QApplication::quit();
}

void FormIPScan::StartScan() {
  // A new scan's rows are other rows: nothing stays selected.
  selected_.clear();
  anchor_ = current_ = -1;
  // The fields are passed as typed, untrimmed; the session works out the range from them.
  session_.StartScan(textIP_->text().toStdString(), textIP2_->text().toStdString());
}

// ScanView ---------------------------------------------------------------------------

void FormIPScan::ShowStatusText(const std::string& text) { text2_->setText(QString::fromStdString(text)); }

// The flag is read by eventFilter to decide whether hovering and clicking act as a link.
void FormIPScan::SetStatusIsLink(bool link) {
  statusIsLink_ = link;
  // Only a status that a click acts on looks like a link.
  text2_->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A link's look is left alone here; the next mouse move over the line sets it.
  if (!link) SetStatusStyle(false, false);
}

QColor FormIPScan::StatusGround() { return kBodyBottom; }

// The design's blue, and red under the mouse, each darkened where it would not read on
// the body behind the status line.
QColor FormIPScan::StatusColour(bool hover) {
  // ReadableTextColour darkens the design's pure red or blue as needed against kBodyBottom.
  return FromRgb(ReadableTextColour(hover ? 0xFF0000 : 0x0000FF, Rgb(StatusGround())));
}

// The look is coded as bit 1 for hover and bit 2 for bold: hover and bold together give 3, plain
// gives 0.
void FormIPScan::SetStatusStyle(bool hover, bool bold) {
  // Mouse moves call this often; a style sheet is re-applied only when it changes.
  const int style = (hover ? 1 : 0) | (bold ? 2 : 0);
  if (style == statusStyle_) return;
  statusStyle_ = style;
  text2_->setStyleSheet(QString("QLabel { color: %1; font: %2 12px 'DejaVu Sans'; }")
                            .arg(StatusColour(hover).name(), bold ? "bold" : "normal"));
}

void FormIPScan::ShowProgress(const ScanProgressView& progress) {
  progress_->setVisible(progress.Visible);
  if (!progress.Visible) return;
  // A Total of 0 still gives the range 0..1, because 0..0 would turn the bar into Qt's busy
  // indicator.
  progress_->setRange(0, static_cast<int>(std::max<std::int64_t>(progress.Total, 1)));
  progress_->setValue(static_cast<int>(progress.Done));
  const QString text = QString::fromStdString(ScanProgressText(progress.Done, progress.Total, progress.SecondsLeft));
  progress_->setFormat(text);
  progress_->setAccessibleDescription(text);
}

// GridSort{} is the scan's own order, the only sort that shows no mark.
void FormIPScan::ShowSort(GridSort sort) {
  // The scan's own order shows no mark.
  const bool plain = sort == GridSort{};
  grid_->SetSortMark(plain ? -1 : static_cast<int>(sort.Column), sort.Descending);
  anchor_ = current_ = -1;  // positions mean other rows now
}

void FormIPScan::SetStartAndFilterEnabled(bool enabled) {
  commandPing_->setEnabled(enabled);
  command7_->setEnabled(enabled);
}

// The flag is raised for both calls, since setRange can also move the value and fire valueChanged.
void FormIPScan::SetScrollBar(int minimum, int maximum, int value) {
  settingScrollBar_ = true;
  vScroll1_->setRange(minimum, maximum);
  vScroll1_->setValue(value);
  settingScrollBar_ = false;
}

// The std::string source is moved into a wrapper that converts the grid's QString MAC and the
// result.
void FormIPScan::SetVendorSource(std::function<std::string(const std::string& mac)> source) {
  grid_->SetVendorSource([source = std::move(source)](const QString& mac) {
    return QString::fromStdString(source(mac.toStdString()));
  });
}

void FormIPScan::DrawGridRows(const GridRows& rows) {
  // The rows are kept so that a change of selection can redraw through ShowRows without asking the
  // presenter.
  shownRows_ = rows;
  ShowRows();
}

void FormIPScan::ShowRows() {
  std::vector<GridRowView> views;
  views.reserve(shownRows_.size());
  for (const GridRow& r : shownRows_) {
    GridRowView view;
    // The cell order is No, Address, Ping, Host, Mac, Ttl; cells[1], the address, is the key into
    // selected_.
    view.cells = {QString::fromStdString(r.No),   QString::fromStdString(r.Address), QString::fromStdString(r.Ping),
                  QString::fromStdString(r.Host), QString::fromStdString(r.Mac),     QString::fromStdString(r.Ttl)};
    // fromRgb ignores the alpha byte, so a plain 0xRRGGBB colour comes out opaque.
    view.background = QColor::fromRgb(static_cast<QRgb>(r.Colour));
    view.position = r.Position;
    view.reason = QString::fromStdString(r.Reason);
    // Rows with a negative position are never selected or current, whatever their address.
    view.selected = r.Position >= 0 && selected_.contains(view.cells[1]);
    view.current = r.Position >= 0 && r.Position == current_;
    views.push_back(std::move(view));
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

// Error becomes a critical box and every other icon a warning, all titled "Korvane".
void FormIPScan::ShowMessage(ScanMessageIcon icon, const std::string& text) {
  desktop_.ShowMessage(this, "Korvane", QString::fromStdString(text),
                       icon == ScanMessageIcon::Error ? DesktopServices::Icon::Critical
                                                      : DesktopServices::Icon::Warning);
}

// Small handlers ------------------------------------------------------------------------

bool FormIPScan::eventFilter(QObject* watched, QEvent* event) {
  // Every event is passed on to QMainWindow::eventFilter, except the Enter presses consumed below.
  switch (event->type()) {
    case QEvent::FocusIn:
      if (watched == textIP_) lastFocusedField_ = "TextIP";
      else if (watched == textIP2_) TextIP2GotFocus();
      else if (watched == list1_) lastFocusedField_ = "List1";
      break;
    case QEvent::KeyPress: {
      int key = static_cast<QKeyEvent*>(event)->key();
      // Only Return and Enter are handled; any other key passes through untouched.
      if (key != Qt::Key_Return && key != Qt::Key_Enter) break;
      if (watched == textIP_) {
        textIP2_->setFocus();
        TextIP2GotFocus();  // also where the window is not active and no focus event comes
        // Selecting 0 to 55 covers any text the field can hold, since its limit is 15 characters.
        textIP2_->setSelection(0, 55);
        return true;
      }
      if (watched == textIP2_) {
        // Enter in the last address field starts the scan and is consumed.
        StartScan();
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (watched == picture2_) {
        SetStatusStyle(false, false);
      } else if (watched == text2_) {
        // Over the status it shows the website address, except while a scan's progress
        // stands there; only the address is a link.
        presenter_.PointAtStatus();
        SetStatusStyle(statusIsLink_, false);
      }
      break;
    case QEvent::MouseButtonPress:
      // A press on a link turns it bold; the release opens the website and restores the hover
      // look.
      if (watched == text2_ && statusIsLink_) SetStatusStyle(true, true);
      break;
    case QEvent::MouseButtonRelease:
      if (watched == text2_ && statusIsLink_) {
        SetStatusStyle(true, false);
        desktop_.OpenUrl(ProductWebsite);
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// An empty last field, blanks counted as empty, takes the trimmed first address, with the cursor
// at the end and nothing selected.
void FormIPScan::TextIP2GotFocus() {
  if (Trimmed(textIP2_->text()).isEmpty()) {
    textIP2_->setText(Trimmed(textIP_->text()));
    textIP2_->end(false);
  }
  lastFocusedField_ = "TextIP2";
}

void FormIPScan::CopyFirstToSecond() {
  // Unlike TextIP2GotFocus, this overwrites the last field even when it already has text.
  textIP2_->setText(Trimmed(textIP_->text()));
  textIP2_->setFocus();
  textIP2_->end(false);
}

void FormIPScan::ShowOptions() {
  QString speed, thread;
  // Shown as it is now, so a cancelled change is forgotten.
  frmOptions_->SetFastSweep(options_.FastSweep);
  // The box shows as checked when either the ARP or the TCP sweep is on.
  frmOptions_->SetFindAll(options_.SweepArp || options_.SweepTcp);
  // Run returns false on cancel, which leaves the options untouched; on OK it fills speed and
  // thread.
  if (!frmOptions_->Run(QString::fromStdString(ScanSpeedText(options_.ScanDelay)),
                        QString::number(options_.ThreadRate), speed, thread))
    return;
  options_.ScanDelay = ScanDelayFromSpeedText(speed.toStdString());
  options_.ThreadRate = ThreadRateFromText(thread.toStdString());
  options_.FastSweep = frmOptions_->FastSweep();
  // Both sweeps take the box's single value, so a state with only one of them on becomes both or
  // neither.
  options_.SweepArp = options_.SweepTcp = frmOptions_->FindAll();
}

}  // namespace korvane
