#include "console/ui/command_panel.h"

#include <algorithm>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStringListModel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/process/program_search.h"
#include "core/command_catalogue.h"
#include "core/console_command.h"
#include "platform/process/event_yield.h"

namespace korvane {

namespace {
constexpr int kFlushMs = 50;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}
}  // namespace

CommandPanel::CommandPanel(QWidget* parent, DesktopServices& desktop, bool& consoleStopRequested)
    : QFrame(parent), desktop_(desktop), stop_(consoleStopRequested) {
  setObjectName("Text111");
  setMouseTracking(true);
  setAutoFillBackground(true);
  // Only the panel's own controls (">": direct children): message boxes and dialogs
  // opened over the panel keep the desktop's readable colours.
  setStyleSheet(
      "QFrame#Text111 { background: #1d2633; border: 2px solid #5a6b80; border-radius: 4px; }"
      "QFrame#Text111 > QLabel { color: #dfe6ee; font: bold 12px 'DejaVu Sans'; }"
      "QFrame#Text111 > QPushButton { color: #e8eef6; background: #34465e; border: 1px solid #5a6b80;"
      " border-radius: 4px; padding: 3px 8px; font: 12px 'DejaVu Sans'; }"
      "QFrame#Text111 > QPushButton:pressed { background: #46607e; }");

  label2_ = new QLabel("Please select or enter a command / IP / parameter:", this);
  label2_->setObjectName("Label2");
  textDosCmd_ = new QLineEdit("Tracert", this);
  textDosCmd_->setObjectName("TextDosCmd");
  connect(textDosCmd_, &QLineEdit::returnPressed, this, &CommandPanel::CommandRun);

  auto* run = Button(this, "CommandRun", "Run", "Run DOS command in the main window");
  auto* separate = Button(this, "Command7", "Terminal", "Run DOS command in a separate window");
  auto* stop = Button(this, "CommandStop2", "Stop", "Stop");
  auto* copy = Button(this, "CommandCopy", "Copy", "Copy Result");
  auto* select = Button(this, "CommandSel", "Select Cmd...", "Select a DOS Cammand");
  auto* selectIp = Button(this, "Command8", "Select IP...", "Select an IP Address");
  auto* clear = Button(this, "Command9", "Clear", "Clear DOS Cammand");
  auto* quit = Button(this, "CommandQuit2", "Back", "Back");
  connect(run, &QPushButton::clicked, this, &CommandPanel::CommandRun);
  connect(separate, &QPushButton::clicked, this, &CommandPanel::RunInSeparateWindow);
  connect(stop, &QPushButton::clicked, this, &CommandPanel::StopOutput);
  connect(copy, &QPushButton::clicked, this, &CommandPanel::CopyOutput);
  connect(clear, &QPushButton::clicked, this, [this] { textDosCmd_->clear(); });
  connect(quit, &QPushButton::clicked, this, &CommandPanel::QuitPanel);

  txtOutputs_ = new QPlainTextEdit(this);
  txtOutputs_->setObjectName("txtOutputs");
  txtOutputs_->setReadOnly(true);
  txtOutputs_->setUndoRedoEnabled(false);  // read-only output: an undo history only holds memory
  txtOutputs_->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtOutputs_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtOutputs_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("DejaVu Sans Mono");  // stands in for Lucida Console
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(8.25);
  txtOutputs_->setFont(mono);
  txtOutputs_->setStyleSheet("QPlainTextEdit { background: #0b0f14; color: #d8dee6; }");

  auto list = [this](const char* name) {
    auto* l = new QListWidget(this);
    l->setObjectName(name);
    l->setStyleSheet("QListWidget { background: white; color: black; font: 12px 'DejaVu Sans'; }");
    l->hide();
    return l;
  };
  listCmd_ = list("ListCmd");
  for (std::string_view entry : CommandCatalogue()) listCmd_->addItem(QString::fromUtf8(entry.data(), static_cast<int>(entry.size())));
  list2_ = new QListView(this);
  list2_->setObjectName("List2");
  list2_->setStyleSheet("QListView { background: white; color: black; font: 12px 'DejaVu Sans'; }");
  list2_->hide();
  addresses_ = new QStringListModel(list2_);
  list2_->setModel(addresses_);
  list2_->setUniformItemSizes(true);  // one line each: a long list is laid out without measuring every row
  list2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(listCmd_, &QListWidget::itemClicked, this, &CommandPanel::PickCatalogueEntry);
  connect(list2_, &QListView::clicked, this, &CommandPanel::PickAddress);
  connect(select, &QPushButton::clicked, this, [this] { ShowList(listCmd_, list2_); });
  connect(selectIp, &QPushButton::clicked, this, [this] { ShowList(list2_, listCmd_); });
  // Keys: Esc and Ctrl+C (nothing selected) stop, Enter in a list picks. The buttons
  // too: a click on Run leaves the focus on it.
  for (QWidget* w : std::initializer_list<QWidget*>{textDosCmd_, txtOutputs_, listCmd_, list2_})
    w->installEventFilter(this);
  for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) b->installEventFilter(this);
  // Closing the window ends the running command at once, not only at destruction.
  if (parent) parent->window()->installEventFilter(this);
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFlushMs);
  connect(&flushTimer_, &QTimer::timeout, this, [this] { FlushOutput(); });

  textDosCmd_->setAccessibleName("Command");
  txtOutputs_->setAccessibleName("Command output");
  listCmd_->setAccessibleName("Command catalogue");
  list2_->setAccessibleName("Saved targets");

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 8, 10, 10);
  grid->addWidget(label2_, 0, 0, 1, 4);
  grid->addWidget(quit, 0, 4);
  grid->addWidget(textDosCmd_, 1, 0, 1, 5);
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {select, selectIp, clear}) row->addWidget(b);
  row->addStretch();
  for (QPushButton* b : {run, separate, stop, copy}) row->addWidget(b);
  grid->addLayout(row, 2, 0, 1, 5);
  grid->addWidget(txtOutputs_, 3, 0, 1, 5);
  grid->setRowStretch(3, 1);

  ReplaceRunner();
  hide();
}

CommandPanel::~CommandPanel() {
  // Stop any run still reading on the stack before its runner goes away; the runners'
  // destructors end their commands.
  stop_ = true;
}

void CommandPanel::ShowPanel() {
  show();
  raise();
  textDosCmd_->setFocus(Qt::OtherFocusReason);
  // Selected, so a command typed at once replaces the one shown rather than joining it;
  // an arrow key keeps it for editing.
  textDosCmd_->selectAll();
  // The floating lists sit over the output box, below the button row.
  QRect out = txtOutputs_->geometry();
  listCmd_->setGeometry(out.x(), out.y(), 200, out.height());
  list2_->setGeometry(out.x() + 100, out.y(), 200, out.height());
}

void CommandPanel::FocusCommandField() { textDosCmd_->setFocus(Qt::OtherFocusReason); }

void CommandPanel::QuitPanel() {
  hide();
  stop_ = true;
  EndCommands();
}

void CommandPanel::EndCommands() {
  if (objDOS_) objDOS_->EndCommand();
  for (const auto& r : retired_) r->EndCommand();
}

void CommandPanel::ShowList(QAbstractItemView* list, QAbstractItemView* other) {
  other->hide();
  list->show();
  list->raise();
  if (!list->currentIndex().isValid() && list->model()->rowCount() > 0) list->setCurrentIndex(list->model()->index(0, 0));
  list->setFocus(Qt::OtherFocusReason);
}

void CommandPanel::SetAddresses(const std::vector<std::string>& entries) {
  // In one step: item by item into a list widget, a long saved list took time that grew
  // with its square.
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(entries.size()));
  for (const auto& e : entries) lines << QString::fromStdString(e);
  addresses_->setStringList(lines);
}

QString CommandPanel::OutputText() const {
  FlushOutput();
  return txtOutputs_->toPlainText();
}

void CommandPanel::ReplaceRunner() {
  // Runners whose run has returned and whose command has ended can go (with the text
  // they hold); one still reading or running stays alive (its pieces no longer reach the
  // panel) until a later replacement finds it done.
  if (objDOS_) {
    objDOS_->disconnect(this);
    retired_.push_back(std::move(objDOS_));
  }
  std::erase_if(retired_, [](const std::unique_ptr<ClassDos>& r) { return !r->IsRunning() && !r->CommandsRunning(); });
  objDOS_ = std::make_unique<ClassDos>(stop_);
  connect(objDOS_.get(), &ClassDos::ReceiveOutputs, this, &CommandPanel::ReceiveOutputs);
  connect(objDOS_.get(), &ClassDos::CriticalMessage, this, &CommandPanel::RunnerFailed);
  connect(objDOS_.get(), &ClassDos::ProgramEnded, this, &CommandPanel::ProgramEnded);
}

void CommandPanel::SetBusyPointer(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void CommandPanel::CommandRun() {
  EndCommands();  // one command at a time: the one running ends
  ReplaceRunner();
  pending_.clear();
  txtOutputs_->clear();
  stop_ = false;
  outputScrollMode_ = "End";
  SetBusyPointer(true);
  QString line = textDosCmd_->text();
  while (line.startsWith(' ')) line.remove(0, 1);
  while (line.endsWith(' ')) line.chop(1);
  ClassDos* runner = objDOS_.get();
  runner->setCommandLine(line);
  QPointer<ClassDos> alive(runner);
  runner->ExecuteCommand();
  if (alive && alive == objDOS_.get()) FlushOutput();  // a stopped run sends no closing piece
  SetBusyPointer(false);
}

void CommandPanel::RunInSeparateWindow() {
  const char* terminal = std::getenv("TERMINAL");
  auto argv = SeparateWindowArgv(textDosCmd_->text().toStdString(), terminal ? terminal : "",
                                 [](const std::string& name) { return IsProgramFound(name); });
  if (argv.empty()) {
    ShowCritical(textDosCmd_->text().trimmed().isEmpty() ? "Command Line empty"
                                                        : "No terminal emulator found");
    return;
  }
  QStringList args;
  for (std::size_t i = 1; i < argv.size(); ++i) args << QString::fromStdString(argv[i]);
  desktop_.StartDetached(QString::fromStdString(argv[0]), args);
  YieldEvents(1);
}

void CommandPanel::StopOutput() {
  SetBusyPointer(true);
  stop_ = true;
  EndCommands();
  FlushOutput();
  SetBusyPointer(false);
}

void CommandPanel::CopyOutput() {
  desktop_.SetClipboardText(QString());
  desktop_.SetClipboardText(OutputText());
}

void CommandPanel::PickCatalogueEntry() {
  QListWidgetItem* item = listCmd_->currentItem();
  if (!item) return;
  CatalogueChoice choice = korvane::PickCatalogueEntry(item->text().toStdString());
  textDosCmd_->setText(QString::fromStdString(choice.CommandText));
  listCmd_->hide();
  YieldEvents(1);
  textDosCmd_->setCursorPosition(static_cast<int>(choice.CommandCaret));
  textDosCmd_->setFocus(Qt::OtherFocusReason);
  pending_.clear();
  txtOutputs_->clear();
  outputScrollMode_ = QString::fromStdString(choice.OutputScrollMode);
  if (choice.RunLikeRun) {
    CommandRun();
    return;
  }
  // The usage text replaces the output: a command still running ends, as for Run.
  EndCommands();
  objDOS_->setCommandLine(QString::fromStdString(choice.CommandLine));
  objDOS_->ExecuteCommand();
  FlushOutput();
}

void CommandPanel::PickAddress() {
  const QModelIndex item = list2_->currentIndex();
  if (!item.isValid()) return;
  AddressChoice choice = AppendListEntry(textDosCmd_->text().toStdString(), item.data().toString().toStdString());
  textDosCmd_->setText(QString::fromStdString(choice.CommandText));
  textDosCmd_->setCursorPosition(static_cast<int>(choice.CommandCaret));
  list2_->hide();
  textDosCmd_->setFocus(Qt::OtherFocusReason);
}

void CommandPanel::ReceiveOutputs(const QString& piece) {
  pending_ += piece;
  if (piece.isEmpty()) FlushOutput();  // the output has ended: show it all now
  else if (!flushTimer_.isActive()) flushTimer_.start();
  SetBusyPointer(false);
}

void CommandPanel::ProgramEnded(qint64 pid, bool signalled, int code) {
  if (!objDOS_ || pid != objDOS_->ChildProcessId()) return;  // an older run's program
  FlushOutput();
  const QTextDocument* doc = txtOutputs_->document();
  const int length = doc->characterCount() - 1;  // without the closing paragraph end
  const bool atLineStart = length == 0 || doc->characterAt(length - 1) == QChar::ParagraphSeparator;
  const QString line = QStringLiteral("[%1 %2]\n").arg(QLatin1String(signalled ? "signal" : "exit")).arg(code);
  AppendOutput(atLineStart ? line : '\n' + line);
  // "Copy IPconfig Result" copies what the last Ipconfig run printed.
  const std::vector<std::string> words = SplitCommandLine(objDOS_->CommandLine().toStdString());
  if (!words.empty() && QString::fromStdString(words.front()).compare("ipconfig", Qt::CaseInsensitive) == 0 &&
      words.back() != "/?")
    emit ipconfigFinished(objDOS_->Outputs());
}

void CommandPanel::RunnerFailed(const QString& text) {
  // A known tool that is not installed is told in the output with the package that
  // brings it, as a shell would; anything else is the usual box.
  if (objDOS_ && text == QLatin1String("File or command not found")) {
    const std::string missing = MissingToolText(SplitCommandLine(objDOS_->CommandLine().toStdString()),
                                                [](const std::string& name) { return IsProgramFound(name); });
    if (!missing.empty()) {
      SetBusyPointer(false);
      AppendOutput(QString::fromStdString(missing) + '\n');
      return;
    }
  }
  ShowCritical(text);
}

void CommandPanel::FlushOutput() const {
  flushTimer_.stop();
  if (pending_.isEmpty()) return;
  const QString text = std::move(pending_);
  pending_.clear();
  AppendOutput(text);
}

void CommandPanel::AppendOutput(const QString& text) const {
  // Appending without a new paragraph keeps the program's own line breaks.
  QTextCursor end(txtOutputs_->document());
  end.movePosition(QTextCursor::End);
  end.insertText(text);
  CapOutput();
  QTextCursor caret = txtOutputs_->textCursor();
  caret.setPosition(static_cast<int>(OutputCaret(outputScrollMode_.toStdString(),
                                                 static_cast<std::size_t>(txtOutputs_->document()->characterCount() - 1))));
  txtOutputs_->setTextCursor(caret);
  txtOutputs_->ensureCursorVisible();
}

void CommandPanel::CapOutput() const {
  // Cut a little more than needed, at a line start, so that cuts are rare and whole
  // lines stay; the note replaces the one of an earlier cut.
  QTextDocument* doc = txtOutputs_->document();
  const int lines = doc->blockCount();
  if (doc->characterCount() <= kOutputCap && lines <= kOutputLineCap) return;
  int cutTo = doc->characterCount() - (kOutputCap - kOutputCap / 8);
  if (lines > kOutputLineCap)
    cutTo = std::max(cutTo, doc->findBlockByNumber(lines - (kOutputLineCap - kOutputLineCap / 8)).position());
  QTextBlock block = doc->findBlock(cutTo);
  if (block.position() < cutTo && block.next().isValid()) block = block.next();
  QTextCursor cut(doc);
  cut.setPosition(block.position() >= cutTo ? block.position() : cutTo, QTextCursor::KeepAnchor);
  cut.insertText(QString::fromLatin1(kCutNote) + '\n');
}

bool CommandPanel::KeyActsAsStop(QObject* watched, const QKeyEvent* key) const {
  if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) return true;
  if (!key->matches(QKeySequence::Copy)) return false;
  // Ctrl+C copies a selection; with nothing selected it stops, as in a terminal.
  if (watched == textDosCmd_ && textDosCmd_->hasSelectedText()) return false;
  return !txtOutputs_->textCursor().hasSelection();
}

bool CommandPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && watched == window()) {
    EndCommands();
    return false;
  }
  // Keys count only in the panel's own fields: the window sees every key its fields
  // pass on, also while the panel is hidden.
  if (watched == window()) return false;
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const bool stops = KeyActsAsStop(watched, key);
  const bool picks = (watched == listCmd_ || watched == list2_) &&
                     (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
  if (event->type() == QEvent::ShortcutOverride) {
    if (stops || picks) event->accept();  // the key comes here, not to a window shortcut
    return false;
  }
  if (stops) StopOutput();
  else if (watched == listCmd_ && picks) PickCatalogueEntry();
  else if (watched == list2_ && picks) PickAddress();
  return stops || picks;
}

void CommandPanel::ShowCritical(const QString& text) {
  SetBusyPointer(false);
  desktop_.ShowMessage(this, "Korvane", text, DesktopServices::Icon::Critical);
}

void CommandPanel::mouseMoveEvent(QMouseEvent* event) {
  // Moving over the panel's background closes the floating lists.
  listCmd_->hide();
  list2_->hide();
  QFrame::mouseMoveEvent(event);
}

}  // namespace korvane
