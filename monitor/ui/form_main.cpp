#include "monitor/ui/form_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QStatusBar>
#include <QWindow>

#include "core/address_rules.h"
#include "core/contrast.h"
#include "core/ping_instance.h"
#include "core/ping_stats.h"
#include "console/ui/command_panel.h"
#include "monitor/ui/dialog_help.h"
#include "monitor/ui/latency_graph.h"
#include "monitor/engine/latency_record.h"
#include "monitor/engine/outage_alerts.h"
#include "monitor/ui/transcript_view.h"
#include "platform/process/event_yield.h"
#include "platform/desktop/anchor_layout.h"
#include "platform/desktop/menu_keys.h"
#include "platform/desktop/scroll_wheel.h"
#include "platform/desktop/tab_strip.h"

namespace korvane {
namespace {

constexpr int Px(int twips) { return TwipsToPixels(twips); }
// The window's extra width (over the design's) and the part of it that widens the
// transcript: its widest line is "9999.   12/31 23:59:59  010.077.001.051  time=9999ms
// TTL=255" in bold; the rest widens the values column.
constexpr int kExtra = TabbedWindowExtraWidth;
constexpr int kTranscriptExtra = 90;
const QColor kDesignGrey(0x80, 0x80, 0x80);
const QColor kLightGrey(0xC0, 0xC0, 0xC0);
const QColor kSessionBackground(Qt::black);  // the usual menu-text colour

// The text colour for a background the window fixes: the design's light grey where it
// reads well enough, else black or white, whichever reads better.
QColor ReadableOn(const QColor& background, const QColor& preferred = kLightGrey) {
  const auto rgb = [](const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); };
  if (ContrastRatio(rgb(background), rgb(preferred)) >= TextContrastAA) return preferred;
  return QColor::fromRgb(BetterTextColour(rgb(background), 0x000000, 0xFFFFFF));
}

// Colours through the palette, not style sheets: a styled widget is drawn over what lies
// under it, so every statistics update would repaint the window's background too.
void Colour(QWidget* widget, const QColor& background, const QColor& text) {
  QPalette colours = widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (QPalette::ColorRole ground : {QPalette::Base, QPalette::Window}) colours.setColor(group, ground, background);
    for (QPalette::ColorRole ink : {QPalette::Text, QPalette::WindowText}) colours.setColor(group, ink, text);
  }
  widget->setPalette(colours);
  widget->setAutoFillBackground(true);
}
void ColourColumn(QWidget* column, const QColor& background) { Colour(column, background, ReadableOn(background)); }

QString Crlf(const std::string& text) {
  return QString::fromStdString(text).replace("\r\n", "\n");
}

// The background picture: a tab strip at the top (Ping selected), panels below.
const QColor kBodyTop(0x2b, 0x3a, 0x4f);
class Picture1 : public QWidget {
 public:
  explicit Picture1(FormMain* form) : QWidget(form), form_(form) {
    setObjectName("Picture1");
    AddMainTabs(this, MainTab::Ping, kBodyTop, QColor(0xf0, 0xf4, 0xf8));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    PaintTabbedBody(p, rect(), kBodyTop, QColor(0x16, 0x1e, 0x2a));
    // Panel behind the transcript and the statistics.
    p.setPen(QColor(0x46, 0x58, 0x70));
    p.setBrush(Qt::NoBrush);
    if (const QWidget* frame = findChild<QWidget*>("Text11")) p.drawRect(frame->geometry().adjusted(-3, -3, 2, 2));
  }
  void mousePressEvent(QMouseEvent* e) override {
    QPoint pos = e->position().toPoint();
    if (FormMain::IsScannerTabPress(PixelsToTwips(pos.x()), PixelsToTwips(pos.y())))
      emit form_->scannerTabPressed();
  }

 private:
  FormMain* form_;
};

QPushButton* PictureButton(QWidget* parent, const char* name, const QString& word,
                           const QString& colour, const QString& background, int leftTwips) {
  auto* b = new QPushButton(word, parent);
  b->setObjectName(name);
  b->setGeometry(Px(leftTwips) + kExtra, Px(510), Px(1440), Px(615));
  b->setStyleSheet(QString("QPushButton { color: %1; background: %2; font: bold 20px 'DejaVu Sans';"
                           " border: 2px solid #5a6b80; border-radius: 6px; }"
                           "QPushButton:pressed { border-color: #d0d8e0; }"
                           "QPushButton:disabled { color: #6a6a50; }")
                       .arg(colour, background));
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QPlainTextEdit* StatsColumn(QWidget* parent, const char* name, QRect geometry) {
  auto* t = new QPlainTextEdit(parent);
  t->setObjectName(name);
  t->setReadOnly(true);
  t->setFrameShape(QFrame::NoFrame);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setLineWrapMode(QPlainTextEdit::NoWrap);
  t->document()->setDocumentMargin(2);
  t->setGeometry(geometry);
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  f.setBold(true);
  t->setFont(f);
  ColourColumn(t, kDesignGrey);
  return t;
}

}  // namespace

bool FormMain::IsScannerTabPress(int xTwips, int yTwips) {
  return xTwips > 3000 && xTwips < 5800 && yTwips < 290;
}

FormMain::FormMain(DesktopServices& desktop, EchoProbe& probe, NameResolver& resolver,
                   ProcessState& shared, AddressListStore& store, QWidget* parent)
    : QMainWindow(parent), desktop_(desktop), resolver_(resolver), store_(store),
      shared_(shared),
      session_(probe, resolver, *this, shared) {
  session_.OnSaveTarget = [this](const std::string& typed) {
    ListResult result = store_.SaveNewTarget(typed);
    if (result.changed || !result.outcome) ShowTargets(result);
  };
  // The session has turned auto-saving off: the menu shows it.
  connect(&session_, &PingSession::logSavingStopped, this, &FormMain::StopLogSaving);
  latency_ = new LatencyRecord(session_, this);
  alerts_ = new OutageAlerts(session_, shared_, nullptr, this);
  connect(alerts_, &OutageAlerts::fallbackLine, this, [this](const QString& line) { statusBar()->showMessage(line); });
  setObjectName("FormMain");
  setWindowTitle(" Miravo 1.01");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  BuildControls();
  BuildMenus();
  AnchorControls();
  BuildKeys();
  // Ctrl+C and Ctrl+V in the fields run the Edit menu's Copy and Paste, not the fields' own.
  auto* menuKeys = new MenuKeysFirst(this);
  for (QWidget* field : std::initializer_list<QWidget*>{textIP_, list1_, text5_, text6_, text1_})
    menuKeys->Watch(field);
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &FormMain::FocusWindowChanged);
}

FormMain::~FormMain() = default;

void FormMain::BuildControls() {
  content_ = new QWidget(this);
  content_->setObjectName("FormMainContent");
  setCentralWidget(content_);
  picture1_ = new Picture1(this);
  picture1_->setParent(content_);
  picture1_->setGeometry(0, 0, TabbedWindowWidth, TabbedWindowHeight);
  // The latency graph goes under the ping display, hidden until the View menu shows it.
  graph_ = new LatencyGraph(*latency_, content_);
  graph_->setFixedHeight(LatencyGraph::PanelHeight);
  graph_->hide();
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(picture1_, 1);
  column->addWidget(graph_);

  text2_ = new QLabel(QString("<a href=\"%1\" style=\"color:#8fb8e8\">%1</a>").arg(ProductWebsite),
                      picture1_);
  text2_->setObjectName("Text2");
  text2_->setGeometry(430 + kExtra, 2, 360, 16);
  text2_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(text2_, &QLabel::linkActivated, this, [this] { desktop_.OpenUrl(ProductWebsite); });

  BuildTargetList();

  textIP_ = new QLineEdit(picture1_);
  textIP_->setObjectName("TextIP");
  textIP_->setMaxLength(40);
  textIP_->setAlignment(Qt::AlignCenter);
  textIP_->setGeometry(Px(2925), Px(510), Px(3800) + kExtra, Px(615));
  QFont ipFont("DejaVu Sans");
  ipFont.setPixelSize(18);
  textIP_->setFont(ipFont);
  textIP_->setStyleSheet("QLineEdit { color: #0000C0; background: #F4F6FA; border: 2px solid #5a6b80;"
                         " border-radius: 6px; }");
  textIP_->installEventFilter(this);
  connect(textIP_, &QLineEdit::returnPressed, this, &FormMain::StartFromUser);

  commandPing_ = PictureButton(picture1_, "CommandPing", "Ping", "#40E040", "#18301C", 6960);
  commandStop_ = PictureButton(picture1_, "CommandStop", "Stop", "#FF5050", "#301818", 8600);
  commandIpconfig_ = PictureButton(picture1_, "CommandIpconfig", "Dos", "#F0E040", "#000000", 10230);
  connect(commandPing_, &QPushButton::clicked, this, &FormMain::StartFromUser);
  connect(commandStop_, &QPushButton::clicked, this, [this] { session_.StopPingSession(); });

  BuildTranscript();
  text111_ = new CommandPanel(picture1_, desktop_, shared_.ConsoleStopRequested);
  text111_->setGeometry(text11_->geometry());
  connect(commandIpconfig_, &QPushButton::clicked, text111_, &CommandPanel::ShowPanel);
  connect(this, &FormMain::targetsChanged, text111_, &CommandPanel::SetAddresses);
  // Text1 holds the last Ipconfig result of the command panel, which F6 copies.
  connect(text111_, &CommandPanel::ipconfigFinished, text1_, &QPlainTextEdit::setPlainText);
}

// The transcript in its frame with its scroll bar, the copy box over it, and the two
// statistics columns.
void FormMain::BuildTranscript() {
  text11_ = new QFrame(picture1_);
  text11_->setObjectName("Text11");
  text11_->setGeometry(Px(2925), Px(1350), Px(8775) + kExtra, Px(6495));
  text11_->setAutoFillBackground(true);
  Colour(text11_, kDesignGrey, kLightGrey);
  text12_ = new TranscriptView(text11_);
  text12_->setObjectName("Text12");
  text12_->setGeometry(Px(50), 0, Px(6015) + kTranscriptExtra, Px(6495));
  text12_->SetColours(kDesignGrey, ReadableOn(kDesignGrey));
  vScroll1_ = new QScrollBar(Qt::Vertical, text11_);
  vScroll1_->setObjectName("VScroll1");
  vScroll1_->setGeometry(Px(8430) + kExtra, 0, Px(280), Px(6430));
  vScroll1_->setRange(0, 0);
  vScroll1_->setSingleStep(1);
  vScroll1_->setPageStep(20);
  // It draws its whole rectangle: what lies under it is not drawn again at every echo.
  vScroll1_->setAttribute(Qt::WA_OpaquePaintEvent);
  connect(vScroll1_, &QScrollBar::valueChanged, text12_, &TranscriptView::SetTopLine);
  ScrollBarTakesWheel(text12_, vScroll1_);
  ScrollBarTakesWheel(text12_->viewport(), vScroll1_);

  text1_ = new QPlainTextEdit(picture1_);
  text1_->setObjectName("Text1");
  text1_->setReadOnly(true);
  text1_->setGeometry(text11_->geometry());
  text1_->hide();
  connect(text1_, &QPlainTextEdit::textChanged, this, [this] { lastFocusedField_ = "Text1"; });

  text5_ = StatsColumn(picture1_, "Text5", QRect(Px(9135) + kTranscriptExtra, Px(1650), Px(1150), Px(3955)));
  // The values column reaches to the scroll bar. It is taller than the labels: a host
  // name too long for one line wraps onto the lines below the last value.
  const int valuesLeft = Px(10335) + kTranscriptExtra;
  const int scrollLeft = text11_->x() + vScroll1_->x();
  text6_ = StatsColumn(picture1_, "Text6", QRect(valuesLeft, Px(1650), scrollLeft - valuesLeft, Px(5255)));
  text6_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text6_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text5_->installEventFilter(this);
  text6_->installEventFilter(this);
  text5_->hide();
  text6_->hide();
}

QAction* FormMain::AddItem(QMenu* menu, const char* name, const QString& caption,
                           const QKeySequence& key) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  return a;
}

void FormMain::BuildMenus() {
  auto action = [this](QMenu* menu, const char* name, const QString& caption,
                       const QKeySequence& key) { return AddItem(menu, name, caption, key); };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mnuFile");
  connect(action(file, "mnuAddIP", "Add IP Address", QKeySequence(Qt::Key_F2)),
          &QAction::triggered, this, &FormMain::AddTarget);
  connect(action(file, "mnuDelIP", "Delete Seleted IP", QKeySequence(Qt::Key_F3)),
          &QAction::triggered, this, &FormMain::DeleteTarget);
  file->addSeparator();
  connect(action(file, "mnuCheckNew", "Check for New Version           ", QKeySequence("Ctrl+N")),
          &QAction::triggered, this, [this] { desktop_.OpenUrl(ProductDownloads); });
  connect(action(file, "mnuWebsite", "Goto Our Website", QKeySequence(Qt::Key_F11)),
          &QAction::triggered, this, [this] { desktop_.OpenUrl(ProductWebsite); });
  file->addSeparator();
  connect(action(file, "mnuExit", "Exit", QKeySequence("Ctrl+Q")), &QAction::triggered, this,
          &QWidget::close);

  BuildEditMenu();

  QMenu* operate = menuBar()->addMenu("&Operate");
  operate->setObjectName("mnuOperate");
  connect(action(operate, "mnuPing", "Ping", QKeySequence(Qt::Key_F7)), &QAction::triggered,
          this, &FormMain::StartFromUser);
  connect(action(operate, "mnuStop", "Stop", QKeySequence(Qt::Key_F8)), &QAction::triggered,
          this, [this] { session_.StopPingSession(); });
  operate->addSeparator();
  connect(action(operate, "mnuIPconfig", "IPcopfig", QKeySequence(Qt::Key_F9)),
          &QAction::triggered, text111_, &CommandPanel::ShowPanel);

  BuildLogMenu();
  BuildSettingsMenus();
  BuildViewMenu();

  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("mnuHelp");
  connect(action(help, "mnuHowToUse", "How to Use ?", QKeySequence(Qt::Key_F1)),
          &QAction::triggered, this, &FormMain::ShowHelp);
  connect(action(help, "mnuAbout", "About Korvane", QKeySequence(Qt::Key_F12)),
          &QAction::triggered, this, &FormMain::ShowAbout);
}

// Every control keeps its design place at the design size; a larger window gives the
// transcript (and the list and the command panel over it) the extra room, and the
// controls right of the transcript move along with the right edge.
void FormMain::AnchorControls() {
  const auto anchor = [this](const char* name, unsigned anchors) {
    if (auto* w = findChild<QWidget*>(name)) AnchorInParent(w, anchors);
  };
  anchor("Text2", MoveRight);
  anchor("Picture3", GrowHeight);
  anchor("List1", GrowHeight);
  anchor("TextIP", GrowWidth);
  for (const char* button : {"CommandPing", "CommandStop", "CommandIpconfig"}) anchor(button, MoveRight);
  for (const char* name : {"Text11", "Text1"}) anchor(name, GrowBoth);
  anchor("Text12", GrowBoth);
  anchor("VScroll1", MoveRight | GrowHeight);
  anchor("Text5", MoveRight);
  anchor("Text6", MoveRight | GrowHeight);
  AnchorInParent(text111_, GrowBoth);
  // The smallest window keeps every control whole: the design's width (the widest
  // transcript line needs it) and the height down to the statistics labels' end.
  if (auto* layout = dynamic_cast<AnchorLayout*>(picture1_->layout()))
    layout->SetMinimum(QSize(TabbedWindowWidth, MinimumPictureHeight));
  if (auto* layout = dynamic_cast<AnchorLayout*>(text11_->layout()))
    layout->SetMinimum(QSize(text11_->width(), text11_->height() - (TabbedWindowHeight - MinimumPictureHeight)));
  if (auto* layout = dynamic_cast<AnchorLayout*>(list1_->parentWidget()->layout()))
    layout->SetMinimum(QSize(list1_->parentWidget()->width(), list1_->parentWidget()->height() - (TabbedWindowHeight - MinimumPictureHeight)));
  resize(sizeHint());
}

// Shown or hidden, the graph adds or takes its height: the window grows by it as far as
// the screen has room, and the transcript gives up the rest.
void FormMain::ResizeHeight(int height) {
  if (isMaximized() || isFullScreen()) return;
  content_->layout()->activate();  // the minimum follows what is shown now
  layout()->activate();
  if (QScreen* s = screen()) {
    const QRect room = s->availableGeometry();
    const int frameExtra = frameGeometry().height() - this->height();
    height = std::min(height, room.height() - frameExtra);
    resize(width(), std::max(height, minimumSizeHint().height()));
    if (isVisible() && frameGeometry().bottom() > room.bottom())
      move(x(), std::max(room.top(), y() - (frameGeometry().bottom() - room.bottom())));
  } else {
    resize(width(), height);
  }
}

// Keys beyond the menus, names for screen readers, and an order for the Tab key that
// follows the work: the target, its buttons, the transcript, then the saved list.
void FormMain::BuildKeys() {
  for (const QKeySequence& key : {QKeySequence("Ctrl+Tab"), QKeySequence("Alt+2")}) {
    auto* toScanner = new QShortcut(key, this);
    toScanner->setObjectName("ScannerTabKey");
    connect(toScanner, &QShortcut::activated, this, &FormMain::scannerTabPressed);
  }
  // Alt+1 names this tab: it only gives the target field the focus.
  connect(new QShortcut(QKeySequence("Alt+1"), this), &QShortcut::activated, this, [this] { textIP_->setFocus(); });

  struct Named {
    QWidget* widget;
    const char* name;
    const char* tip;  // empty: the design's own tip, or none needed
  };
  const Named named[] = {
      {textIP_, "Target address or host name", "The address or host name to ping; Enter starts"},
      {commandPing_, "Ping", "Start pinging the target (F7)"},
      {commandStop_, "Stop", "Stop pinging (F8)"},
      {commandIpconfig_, "Command panel", "Open the command panel (F9)"},
      {text12_, "Ping transcript", ""},
      {vScroll1_, "Scroll the transcript", ""},
      {text5_, "Statistics labels", ""},
      {text6_, "Statistics", ""},
      {list1_, "Saved targets", "Click a saved target to put it in the target field"},
      {command3_, "Add target", ""},
      {command4_, "Delete target", ""},
      {text2_, "Product website", "Open the product website"},
      {graph_, "Latency graph", ""},
      {text1_, "Ipconfig result", ""},
  };
  for (const Named& n : named) {
    n.widget->setAccessibleName(n.name);
    if (*n.tip) n.widget->setToolTip(n.tip);
  }
  // The columns and the bar take the focus only from the mouse; the Tab key passes them by.
  for (QWidget* shown : std::initializer_list<QWidget*>{text5_, text6_, vScroll1_}) shown->setFocusPolicy(Qt::ClickFocus);
  QWidget* order[] = {textIP_, commandPing_, commandStop_, commandIpconfig_, text12_, list1_, command3_, command4_};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void FormMain::SetNotifier(DesktopNotifier* notifier) { alerts_->SetNotifier(notifier); }

void FormMain::ShowLatencyGraph(bool on) {
  const bool was = graph_->isVisibleTo(this);
  const int before = height();
  graph_->setVisible(on);
  if (mnuLatencyGraph_->isChecked() != on) mnuLatencyGraph_->setChecked(on);
  if (was != on) ResizeHeight(before + (on ? LatencyGraph::PanelHeight : -LatencyGraph::PanelHeight));
}

void FormMain::UseOutageAlerts(bool on) {
  const bool was = alerts_->Enabled();
  const int before = height();
  alerts_->SetEnabled(on);
  if (mnuNotifyOutage_->isChecked() != on) mnuNotifyOutage_->setChecked(on);
  if (on) {
    statusBar()->setObjectName("AlertStatus");
    statusBar()->showMessage("Down/up alerts on: a notification after 3 echoes in a row without a reply, and when replies resume");
    statusBar()->show();
  } else if (QStatusBar* bar = findChild<QStatusBar*>("AlertStatus")) {
    bar->hide();
  }
  if (was != on) ResizeHeight(before + (on ? 1 : -1) * statusBar()->sizeHint().height());
}

void FormMain::Load(const QString& commandLine) {
  ShowTargets(store_.LoadTargetList());
  textIP_->setText(QString::fromStdString(resolver_.LocalHostAddress().ToString()));
  text5_->setPlainText(Crlf(StatsLabelsText()));
  if (auto target = InstanceTarget(commandLine.toStdString())) {
    textIP_->setText(QString::fromStdString(*target));
    session_.StartPingSession(textIP_->text().toStdString());
  }
}

void FormMain::ShowHelp() {
  if (!dialogHelp_) dialogHelp_ = new DialogHelp(this);
  dialogHelp_->show();
  dialogHelp_->raise();
}

void FormMain::ShowAbout() {
  desktop_.ShowMessage(QApplication::activeWindow(), "About Korvane",
                       QString("Korvane %1\n\nPing monitor, IP scanner and network command panel "
                               "for Linux.\n\n%2\n\nWatch your network closely.")
                           .arg(ProductVersion, ProductWebsite),
                       DesktopServices::Icon::Information);
}

void FormMain::PingAddress(const QString& address) {
  textIP_->setText(address);
  StartFromUser();
}

void FormMain::StartFromUser() { session_.StartPingSession(textIP_->text().toStdString()); }

void FormMain::Activate() {
  if (activating_) return;
  activating_ = true;
  setWindowTitle(QString("Korvane %1").arg(ProductVersion));
  // Centred when it first shows, unless the user's own place was restored; after that
  // the window stays where the user puts it.
  if (QScreen* s = screen(); s && !placed_) {
    placed_ = true;
    QRect screenRect = s->geometry();
    QRect frame = frameGeometry();
    move(screenRect.x() + (screenRect.width() - frame.width()) / 2,
         screenRect.y() + (screenRect.height() - frame.height()) / 2 - Px(100));
  }
  textIP_->setFocus();
  textIP_->setCursorPosition(std::min(22, static_cast<int>(textIP_->text().size())));
  lastFocusedField_ = "TextIP";
  // The command panel lies over the target while it is shown: what is typed after one
  // of its message boxes belongs in its command field.
  if (text111_->isVisible()) text111_->FocusCommandField();
  YieldEvents(30001);
  activating_ = false;
  emit activated();
}

bool FormMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == textIP_ || watched == text5_ || watched == text6_ ||
        watched == static_cast<QObject*>(list1_))
      lastFocusedField_ = watched->objectName();
  } else if (watched == textIP_ && event->type() == QEvent::MouseButtonDblClick) {
    textIP_->setSelection(0, 99);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void FormMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The first showing is an activation even where no window manager hands out focus.
  if (!activated_) {
    activated_ = true;
    QMetaObject::invokeMethod(this, &FormMain::Activate, Qt::QueuedConnection);
  }
}

void FormMain::FocusWindowChanged(QWindow* window) {
  // Activation means coming (back) to this window from within the program: its first
  // showing, the scanner window, or one of its dialogs; not from another program.
  if (window == nullptr) {
    otherOwnWindowWasActive_ = false;
    return;
  }
  // A menu or a tip opens over this window, which stays the active one: closing it is
  // no activation (it would centre the window again at every menu).
  if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) return;
  if (window != windowHandle()) {
    otherOwnWindowWasActive_ = true;
    return;
  }
  bool fromOwnWindow = otherOwnWindowWasActive_;
  otherOwnWindowWasActive_ = false;
  if (!activated_ || fromOwnWindow) {
    activated_ = true;
    // Not inside the focus change itself: the steps yield to the event loop.
    QMetaObject::invokeMethod(this, &FormMain::Activate, Qt::QueuedConnection);
  }
}

void FormMain::closeEvent(QCloseEvent* event) {
  shared_.ConsoleStopRequested = true;  // a console run on the stack stops reading
  // A running session simply ends: no summary in the log. Closing is never refused.
  session_.EndWithoutSummary();
  if (dialogHelp_) dialogHelp_->hide();
  event->accept();
  QApplication::quit();
}

// SessionView ------------------------------------------------------------------------

void FormMain::SetSessionLook(int step) {
  if (step == 0) {
    text12_->SetColours(kSessionBackground, ReadableOn(kSessionBackground));
    Colour(text11_, kSessionBackground, kLightGrey);
  } else {
    for (QPlainTextEdit* column : {text1_, text5_, text6_}) ColourColumn(column, kSessionBackground);
  }
}

void FormMain::ClearTranscript() { text12_->Clear(); }

void FormMain::ShowTranscript() {
  text12_->show();
  text1_->hide();
  text5_->show();
  text6_->show();
}

void FormMain::PrintLine(const std::string& text) {
  for (const QString& line : Crlf(text).split('\n')) text12_->Print(line);
}

void FormMain::ScrollUpOneLine() { text12_->ScrollUpOneLine(); }

void FormMain::SetScrollMaximum(int maximum) {
  // Auto-scrolling moves the picture only; the thumb keeps its place.
  QSignalBlocker block(vScroll1_);
  vScroll1_->setRange(0, maximum);
}

void FormMain::SetScrollValue(int value) {
  vScroll1_->setValue(value);
  text12_->SetTopLine(vScroll1_->value());
}

void FormMain::ShowStats(const std::string& valuesText) {
  text6_->setPlainText(Crlf(valuesText));
  // The column's whole milliseconds, exact: the figures the latency graph shows.
  text6_->setToolTip(QString::fromStdString(StatsPanelTip(session_.Stats())));
}

void FormMain::StartAnotherInstance(const std::string& target) {
  std::string commandLine = InstanceCommandLine(target, PixelsToTwips(x()), PixelsToTwips(y()));
  desktop_.StartDetached(QCoreApplication::applicationFilePath(), {QString::fromStdString(commandLine)});
  move(x() - Px(450), y() - Px(450));
}

void FormMain::ShowFailure(const std::string& description) {
  // The window's failure boxes end in " (detail)", also when there is no detail.
  desktop_.ShowMessage(this, "Korvane", QString::fromStdString(description) + " ()",
                       DesktopServices::Icon::Warning);
}

void FormMain::ShowProbeUnavailable(const std::string& reason) {
  desktop_.ShowMessage(this, "Korvane", QString::fromStdString(reason),
                       DesktopServices::Icon::Warning);
}

}  // namespace korvane
