// The main window's Edit, ping log and probe settings menus.
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

#include "core/address_rules.h"
#include "core/ping_stats.h"
#include "core/probe_settings.h"
#include "monitor/ui/dialog_multi_buffer.h"
#include "monitor/ui/form_main.h"
#include "monitor/ui/target_list_model.h"
#include "platform/process/event_yield.h"

namespace korvane {

namespace {
// A text box's text as the clipboard gets it: lines joined by CR LF.
QString WithCrLf(QString text) {
  // QTextCursor::selectedText returns line breaks as U+2029, so those become '\n' first; then
  // every '\n' becomes CR LF. Example: "a" U+2029 "b" becomes "a\nb", then "a\r\nb".
  text.replace(QChar::ParagraphSeparator, '\n');
  return text.replace("\n", "\r\n");
}
// Only space characters are stripped, not tabs or line breaks. Example: "  log.txt \n" becomes
// "log.txt \n", because the trailing '\n' stops the loop.
QString Trimmed(QString text) {
  while (text.startsWith(' ')) text.remove(0, 1);
  while (text.endsWith(' ')) text.chop(1);
  return text;
}
// Changes one part of the session's probe settings.
template <class Change>
void ChangeSettings(PingSession& session, Change change) {
  // The whole settings value is read, one field is changed by the callback, and the whole value is
  // written back, so the other fields keep their current values.
  PingSettings settings = session.Settings();
  change(settings);
  session.SetSettings(settings);
}
}  // namespace

// Edit ---------------------------------------------------------------------------------

void FormMain::BuildEditMenu() {
  // Copy and Paste act on the field named by lastFocusedField_. A transcript view with a selection
  // takes Ctrl+C itself through its ShortcutOverride, so this Copy does not run then.
  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("mnuEdit");
  connect(AddItem(edit, "mnuCopy", "Copy", QKeySequence("Ctrl+C")), &QAction::triggered, this,
          &FormMain::CopyLastField);
  connect(AddItem(edit, "mnuCopyPing", "Copy Ping Result", QKeySequence(Qt::Key_F5)),
          &QAction::triggered, this, &FormMain::CopyPingResult);
  edit->addSeparator();
  connect(AddItem(edit, "mnuCopyIP", "Copy IP List", QKeySequence(Qt::Key_F4)),
          &QAction::triggered, this, &FormMain::CopyTargetList);
  connect(AddItem(edit, "mnuPaste", "Paste", QKeySequence("Ctrl+V")), &QAction::triggered, this,
          &FormMain::PasteTarget);
  edit->addSeparator();
  connect(AddItem(edit, "mnuCopyIPconfig", "Copy IPconfig Result", QKeySequence(Qt::Key_F6)),
          &QAction::triggered, this, &FormMain::CopyIpconfigResult);
}

void FormMain::CopyPingResult() {
  // The clipboard is emptied before anything else, so a Copy with no echoes sent leaves it empty
  // rather than holding older text.
  desktop_.SetClipboardText(QString());
  const PingStats& stats = session_.Stats();
  if (stats.Sent <= 0) return;  // no loss rate yet: the clipboard stays empty
  // The summary lines are joined with CR LF, the same line ending the other copy commands produce.
  desktop_.SetClipboardText(QString::fromStdString(JoinCrLf(SummaryLines(stats))));
}

void FormMain::CopyLastField() {
  desktop_.SetClipboardText(QString());
  QString text;
  // If no row is selected, text stays empty and the clipboard ends up cleared.
  if (lastFocusedField_ == "List1") {
    if (const int row = SelectedTargetRow(); row >= 0) text = QString::fromStdString(targets_->Entry(row));
  } else if (lastFocusedField_ == "TextIP") {
    text = textIP_->hasSelectedText() ? textIP_->selectedText() : textIP_->text();
  } else if (auto* box = findChild<QPlainTextEdit*>(lastFocusedField_)) {
    QString selected = box->textCursor().selectedText();
    text = WithCrLf(selected.isEmpty() ? box->toPlainText() : selected);
  }
  desktop_.SetClipboardText(text);
}

void FormMain::CopyIpconfigResult() {
  desktop_.SetClipboardText(QString());
  // Example: "  IP\nmask  " becomes "IP\r\nmask".
  desktop_.SetClipboardText(Trimmed(WithCrLf(text1_->toPlainText())));
}

// Ping log -------------------------------------------------------------------------------

void FormMain::BuildLogMenu() {
  // The menu title also shows the state: it becomes "Auto.Saving.Ping.Log..." while a file is in
  // use and returns to this title when saving stops.
  mnuExportPing_ = menuBar()->addMenu("&Auto.Save.Ping.Log");
  mnuExportPing_->setObjectName("mnuExportPing");
  mnuExportPing_->addSeparator();
  QMenu* start = mnuExportPing_->addMenu("Start Ping Log Auto Saving");
  start->setObjectName("mnuStartLog");
  // The submenu and its menu action share one object name, so a lookup by that name finds either
  // one.
  start->menuAction()->setObjectName("mnuStartLog");
  mnuExpAll_ = AddItem(start, "mnuExpAll", "Auto Save All Ping Records to Text File");
  mnuExpTimeout_ = AddItem(start, "mnuExpTimeout", "Auto Save Only Ping Time Out Records to Text File");
  mnuExpSucceed_ = AddItem(start, "mnuExpSucceed", "Auto Save Only Ping Succeed Records to Text File");
  // These three checkable items are not in an action group. Triggering one flips its check before
  // ChooseLogMode runs, and SyncLogMarks then sets all marks from the log's actual mode.
  const std::pair<QAction*, LogMode> modes[] = {{mnuExpAll_, LogMode::All},
                                                {mnuExpTimeout_, LogMode::Timeouts},
                                                {mnuExpSucceed_, LogMode::Successes}};
  for (auto [item, mode] : modes) {
    item->setCheckable(true);
    // The init-capture copies the structured binding, because lambdas cannot capture structured
    // bindings before C++20.
    connect(item, &QAction::triggered, this, [this, mode = mode] { ChooseLogMode(mode); });
  }
  mnuExportPing_->addSeparator();
  mnuStopLog_ = AddItem(mnuExportPing_, "mnuStopLog", "Stop Ping Log's Auto Saving");
  // Stop starts disabled; SyncLogMarks enables it only while the log is saving.
  mnuStopLog_->setEnabled(false);
  connect(mnuStopLog_, &QAction::triggered, this, &FormMain::StopLogSaving);
  mnuExportPing_->addSeparator();
  connect(AddItem(mnuExportPing_, "mnuOpenPingLog", "Open Ping Log File"), &QAction::triggered,
          this, &FormMain::OpenPingLog);
  mnuExportPing_->addSeparator();
}

void FormMain::SyncLogMarks() {
  // Exactly one mode carries the mark while a log is chosen, none otherwise.
  const PingLog& log = session_.Log();
  mnuExpAll_->setChecked(log.Mode() == LogMode::All);
  mnuExpTimeout_->setChecked(log.Mode() == LogMode::Timeouts);
  mnuExpSucceed_->setChecked(log.Mode() == LogMode::Successes);
  // SyncLogMarks is called after every path through ChooseLogMode, including cancel and failure,
  // to undo the check that triggering already toggled.
  mnuStopLog_->setEnabled(log.Saving());
}

void FormMain::ChooseLogMode(LogMode mode) {
  PingLog& log = session_.Log();
  if (log.Saving()) {  // already saving: switch the mode, same file
    log.SetMode(mode);
    SyncLogMarks();
    return;
  }
  // The save dialog opens in the home folder and proposes the name ProposedLogName makes from the
  // target text. Spaces are trimmed from the chosen path, and an empty result means the dialog was
  // cancelled.
  std::string path = Trimmed(desktop_.AskSaveFile(
      this, "From now on, Ping result will be export to this File", QDir::homePath(),
      QString::fromStdString(ProposedLogName(textIP_->text().toStdString())),
      "Text Files (*.txt)", "txt")).toStdString();
  if (path.empty()) {
    SyncLogMarks();  // cancelled: nothing changes
    return;
  }
  bool exists = PingLog::FileExists(path);
  // Cases: no file gives Append to a new file; an existing file the user agrees to overwrite gives
  // Replace; an existing file the user declines gives Append to its end.
  bool replace = exists && desktop_.AskYesNo(this, "Information", "The same filename exist, overwrite it?");
  Status prepared = PingLog::PrepareFile(path, replace ? ExistingLog::Replace : ExistingLog::Append);
  // The 301 ms event yield happens only when a file is created or replaced, not when appending to
  // an existing one.
  if (!exists || replace) YieldEvents(301);
  // The marks are resynced before the message, so the checked item reverts while the error is
  // shown. The log was not saving and is left untouched.
  if (!prepared) {
    SyncLogMarks();
    desktop_.ShowMessage(this, "Korvane", QString::fromStdString(prepared.error()),
                         DesktopServices::Icon::None);
    return;
  }
  // The log receives the path only after PrepareFile has succeeded.
  log.UseFile(path, mode);
  SyncLogMarks();
  mnuExportPing_->setTitle("Auto.Saving.Ping.Log...");
}

void FormMain::StopLogSaving() {
  // A running session goes on; nothing more is written, and no closing block.
  session_.Log().StopSaving();
  SyncLogMarks();
  // The menu title returns to its idle text.
  mnuExportPing_->setTitle("Auto.Save.Ping.Log");
}

void FormMain::OpenPingLog() {
  QString path = QString::fromStdString(session_.Log().Path());
  // When the log has no path, the user picks a file starting in the program's folder; cancelling
  // returns without a message.
  if (path.isEmpty()) {
    path = Trimmed(desktop_.AskOpenFile(this, "Open Ping Log File",
                                        QCoreApplication::applicationDirPath(), "Text Files (*.txt)"));
    if (path.isEmpty()) return;
  }
  // Where no program opens it, the user learns where the log is.
  if (const Status opened = desktop_.OpenFile(path); !opened)
    desktop_.ShowMessage(this, "Korvane", QString::fromStdString(opened.error()), DesktopServices::Icon::Warning);
}

// Probe settings -----------------------------------------------------------------------

namespace {
// name becomes the action's object name and caption its menu text; value is what the pick callback
// receives.
struct RadioItem {
  QByteArray name;
  QString caption;
  int value;  // what choosing the item sets
};

// Values are in milliseconds. Only the first caption names the unit (seconds): "1.5" means 1500
// ms.
const std::vector<RadioItem> kIntervalItems = {
    {"mnuPI01", "0.1  Second", 100}, {"mnuPI02", "0.2", 200},   {"mnuPI03", "0.3", 300},
    {"mnuPI04", "0.4", 400},         {"mnuPI05", "0.5", 500},   {"mnuPI06", "0.6", 600},
    {"mnuPI07", "0.7", 700},         {"mnuPI08", "0.8", 800},   {"mnuPI09", "0.9", 900},
    {"mnuPI10", "1.0", 1000},        {"mnuPI15", "1.5", 1500},  {"mnuPI20", "2.0", 2000},
    {"mnuPI30", "3.0", 3000},        {"mnuPI40", "4.0", 4000},  {"mnuPI50", "5.0", 5000},
    {"mnuPI100", "10", 10000},       {"mnuPI200", "20", 20000}, {"mnuPI300", "30", 30000},
    {"mnuPI600", "60", 60000}};

// Values: copies of PayloadUnit.
const std::vector<RadioItem> kSizeItems = {
    {"mnub01", "16  Bytes", 1},      {"mnub02", "32  Bytes", 2},     {"mnub03", "64  Bytes", 4},
    {"mnub04", "128  Bytes", 8},     {"mnub05", "256  Bytes", 16},   {"mnub06", "512  Bytes", 32},
    {"mnub07", "1024  Bytes", 64},   {"mnub08", "2048  Bytes", 128}, {"mnub09", "4096  Bytes", 256},
    {"mnub10", "8192  Bytes", 512},  {"mnub11", "16000  Bytes", 1000},
    {"mnub12", "32000  Bytes", 2000}};

// CountLimit values; 0 is "Never Stop" and is the item marked at start.
const std::vector<RadioItem> kCountItems = {
    {"mnuTimes4", "4", 4},       {"mnuTimes8", "8", 8},     {"mnuTimes16", "16", 16},
    {"mnuTimes32", "32", 32},    {"mnuTimes64", "64", 64},  {"mnuTimes128", "128", 128},
    {"mnuTimes256", "256", 256}, {"mnuTimes0", "Never Stop", 0}};

// Object names are "mnuTO" plus the value in ms, e.g. "mnuTO500", the name BuildSettingsMenus
// triggers at start-up.
std::vector<RadioItem> TimeoutItems() {
  std::vector<RadioItem> items;
  for (int ms : {100, 200, 300, 400, 500, 600, 700, 800, 900,
                 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000})
    items.push_back({"mnuTO" + QByteArray::number(ms), QString("%1 ms").arg(ms), ms});
  return items;
}

// A menu of checkable items that form one radio group; `pick` runs with the chosen
// item and its value. The item whose value is `checkedValue` starts checked.
QActionGroup* AddRadioItems(QMenu* menu, const std::vector<RadioItem>& items, int checkedValue,
                            const std::function<void(QAction*, int)>& pick) {
  // The group is owned by the menu and is exclusive, so checking one item unchecks the others. A
  // checkedValue of −1 matches no item, so none starts checked.
  auto* group = new QActionGroup(menu);
  for (const RadioItem& item : items) {
    QAction* a = menu->addAction(item.caption);
    a->setObjectName(item.name);
    a->setCheckable(true);
    a->setChecked(item.value == checkedValue);
    group->addAction(a);
    // The lambda holds the action, a copy of pick and the value. The menu is the connection's
    // context, so the connection ends with the menu. pick receives the action so a caller such as
    // ChooseFixedSize can check it.
    QObject::connect(a, &QAction::triggered, menu, [a, pick, value = item.value] { pick(a, value); });
  }
  return group;
}
}  // namespace

void FormMain::BuildSettingsMenus() {
  auto addMenu = [this](const char* title, const char* name) {
    QMenu* menu = menuBar()->addMenu(title);
    menu->setObjectName(name);
    return menu;
  };
  // Applies at once, also to a running session.
  AddRadioItems(addMenu("&Ping.Interval", "mnuPingInterval"), kIntervalItems, 600, [this](QAction*, int ms) {
    ChangeSettings(session_, [ms](PingSettings& s) { s.IntervalMs = ms; });
  });

  QMenu* size = addMenu("&Send.Buffer.Size", "mnuSendBufferSize");
  QActionGroup* sizes = AddRadioItems(size, kSizeItems, -1, [this](QAction* a, int copies) {
    ChooseFixedSize(a, copies);
  });
  size->addSeparator();
  // The caption comes from the current rotation sizes; ChooseMultiBufferSizes rewrites it after
  // the dialog.
  mnubm1_ = AddItem(size, "mnubm1", QString::fromStdString(RotationMenuCaption(rotationSizes_)));
  mnubm1_->setCheckable(true);
  // Putting mnubm1 in the same exclusive group makes a fixed size and the rotating mode clear each
  // other's checks.
  sizes->addAction(mnubm1_);
  connect(mnubm1_, &QAction::triggered, this, &FormMain::ChooseRotatingMode);
  connect(AddItem(size, "mnubm2", "Multi Buffer Size Setting"), &QAction::triggered, this,
          &FormMain::ChooseMultiBufferSizes);
  // The dialog is created once and reused by each "Multi Buffer Size Setting".
  dialogMultiBuffer_ = new DialogMultiBuffer(this);

  // From the next echo on.
  AddRadioItems(addMenu("&Time.Out", "mnuTimeOut"), TimeoutItems(), -1, [this](QAction*, int ms) {
    ChangeSettings(session_, [ms](PingSettings& s) { s.TimeoutMs = ms; });
  });
  AddRadioItems(addMenu("Ping.&Number", "mnuPingNumber"), kCountItems, 0, [this](QAction*, int n) {
    // Every listed count is at most 256, so the int16 cast keeps its value.
    ChangeSettings(session_, [n](PingSettings& s) { s.CountLimit = static_cast<std::int16_t>(n); });
  });

  // Start-up acts as if "32  Bytes" and "500 ms" were chosen.
  findChild<QAction*>("mnub02")->trigger();
  findChild<QAction*>("mnuTO500")->trigger();
}

void FormMain::ChooseFixedSize(QAction* item, int copies) {
  ChangeSettings(session_, [copies](PingSettings& s) {
    s.Rotating = false;  // a fixed size ends the rotation
    // The payload is PayloadUnit repeated copies times. Example: "16000  Bytes" has 1000 copies,
    // giving 1000 × PayloadUnit.size() bytes.
    s.Payload = FixedPayload(PayloadUnit.size() * static_cast<std::size_t>(copies));
  });
  // This checks the item also when the method is called without the item having been triggered.
  item->setChecked(true);
}

void FormMain::ChooseRotatingMode() {
  ChangeSettings(session_, [this](PingSettings& s) {
    s.Payload.clear();  // the next session start takes entry 0
    // The payload list is rebuilt from rotationSizes_ each time, so sizes changed in the dialog
    // take effect.
    s.RotationPayloads = RotationPayloads(rotationSizes_);
    s.Rotating = true;
  });
  mnubm1_->setChecked(true);
}

void FormMain::ChooseMultiBufferSizes() {
  bool accepted = dialogMultiBuffer_->Run();
  if (accepted) rotationSizes_ = dialogMultiBuffer_->Sizes();
  // The caption is refreshed even when the dialog is cancelled; the rotating mode is switched on
  // only on accept, so cancelling keeps a chosen fixed size.
  mnubm1_->setText(QString::fromStdString(RotationMenuCaption(rotationSizes_)));
  if (accepted) ChooseRotatingMode();
}

// View ---------------------------------------------------------------------------------

// Views beside the ping display; each off until checked, so the window starts as
// designed.
void FormMain::BuildViewMenu() {
  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mnuView");
  mnuLatencyGraph_ = AddItem(view, "mnuLatencyGraph", "Latency Graph", QKeySequence("Ctrl+G"));
  mnuLatencyGraph_->setCheckable(true);
  // These items connect toggled rather than triggered, so a setChecked from code also shows or
  // hides the view.
  connect(mnuLatencyGraph_, &QAction::toggled, this, &FormMain::ShowLatencyGraph);
  mnuNotifyOutage_ = AddItem(view, "mnuNotifyOutage", "Notify when the target goes down / comes back");
  mnuNotifyOutage_->setCheckable(true);
  connect(mnuNotifyOutage_, &QAction::toggled, this, &FormMain::UseOutageAlerts);
}

}  // namespace korvane
