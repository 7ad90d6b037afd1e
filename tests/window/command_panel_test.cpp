// The command panel in the main window, offscreen, running real programs (no network).
#include <signal.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "console/ui/command_panel.h"
#include "core/console_command.h"
#include "monitor/ui/form_main.h"
#include "tests/engine/fakes.h"
#include "tests/window/recording_desktop.h"
#include "tests/window/show_active.h"

#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace korvane;

namespace {

// Converts an sRGB colour to relative luminance as the WCAG contrast formula defines it: each
// channel is linearised, then weighted, so white gives 1 and black gives 0.
double Luminance(QColor c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG contrast ratio, from 1 for equal colours to 21: white on black gives (1 + 0.05) / (0 +
// 0.05) = 21. The order of the arguments does not matter.
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast between the text and the background of a message box's text, as drawn:
// the commonest colour is the background, the one that differs most from it the text.
double DrawnTextContrast(QMessageBox& box) {
  // Looks the text label up by the object name Qt gives it inside a message box. If it is not
  // found, this returns 0, which fails the later ratio check rather than passing it.
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  if (!label) return 0;
  // Grabs only the label's rectangle, so the counted pixels are the text and the background around
  // it, as painted.
  const QImage image = box.grab(label->geometry()).toImage();
  // Counts each exact RGB value. Anti-aliased edge pixels become colours of their own, with small
  // counts.
  std::map<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  // The background is the most frequent colour. With the strict comparison a tie keeps the colour
  // met first in map order, which is the lower QRgb.
  QRgb background = 0;
  int most = 0;
  for (const auto& [rgb, n] : counts)
    if (n > most) std::tie(background, most) = std::pair(rgb, n);
  // Starts at 1, the ratio of a colour with itself, so a label drawn in a single colour measures
  // 1.
  double best = 1;
  for (const auto& [rgb, n] : counts) best = std::max(best, Contrast(QColor(rgb), QColor(background)));
  return best;
}

// Shows each message in a real box, as the desktop does, and measures it.
class BoxDesktop : public RecordingDesktop {
 public:
  // One ratio per message, in the order the messages were shown, for the test to compare against
  // 4.5.
  QList<double> contrasts;
  // Records the message through the base class first, so the messages list stays in step with
  // contrasts, then draws a box of its own over the same parent.
  void ShowMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override {
    RecordingDesktop::ShowMessage(parent, title, text, icon);
    QMessageBox box(parent);
    box.setText(text);
    box.setIcon(QMessageBox::Critical);
    box.show();
    // Lets the box lay out and paint before the grab. The box is destroyed when this function
    // returns.
    QApplication::processEvents();
    contrasts << DrawnTextContrast(box);
  }
};

// kill with a negative pid and signal 0 only probes the process group, sending nothing. ESRCH
// means no process of the group is left; any other failure, such as EPERM, counts as still there.
bool GroupGone(qint64 group) { return ::kill(-static_cast<pid_t>(group), 0) != 0 && errno == ESRCH; }

}  // namespace

// The members are shared by all test functions, and each test builds its own FormMain from them.
// The store and the process state carry over from one test to the next; init clears only the
// desktop's records.
class CommandPanelTest : public QObject {
  Q_OBJECT
  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  BoxDesktop desktop;
  ProcessState shared;
  QTemporaryDir dataDir;
  // Must stay declared after dataDir: members are initialised in declaration order, and the
  // store's path is taken from the temporary directory.
  AddressListStore store{dataDir.path().toStdString() + "/", ListStoreOptions{0, std::chrono::milliseconds(5000)}};

  // Selects the item and emits itemClicked directly, so the click works on a hidden list without
  // relying on item geometry. A failed QVERIFY here only returns from this helper.
  static void Click(QListWidget* list, const QString& text) {
    auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    list->setCurrentItem(items.first());
    emit list->itemClicked(items.first());
  }
  // Finds the first row whose display text is exactly the given text, searching from row 0, then
  // makes it current and emits clicked as a real click would.
  static void Click(QListView* list, const QString& text) {
    const QModelIndexList rows = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
    QVERIFY2(!rows.isEmpty(), qPrintable(text));
    list->setCurrentIndex(rows.first());
    emit list->clicked(rows.first());
  }

 private slots:
  // Runs before each test function. The desktop is shared, so without this the message and
  // contrast lists would still hold the previous test's entries.
  void init() {
    desktop.messages.clear();
    desktop.contrasts.clear();
  }

  // The panel is hidden until the menu action opens it, and the action is bound to F9. Back hides
  // the panel and asks the running command to stop; the Ipconfig button shows the panel again.
  void panelOpensAndClosesAndStopsReading() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* panel = form.findChild<CommandPanel*>("Text111");
    QVERIFY(!panel->isVisible());
    form.show();
    form.findChild<QAction*>("mnuIPconfig")->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(form.findChild<QAction*>("mnuIPconfig")->shortcut(), QKeySequence(Qt::Key_F9));
    QCOMPARE(form.findChild<QLineEdit*>("TextDosCmd")->text(), QString("Tracert"));
    // Cleared first, so the assertion after Back proves that Back set it.
    shared.ConsoleStopRequested = false;
    QTest::mouseClick(form.findChild<QPushButton*>("CommandQuit2"), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(shared.ConsoleStopRequested);
    QTest::mouseClick(form.findChild<QPushButton*>("CommandIpconfig"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
  }

  // An all-blank line is refused with a message box. Return in the field runs the command just as
  // the Run button does.
  void runCapturesOutputAndEmptyLineIsRefused() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    line->setText("   ");
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(desktop.messages, QStringList{"Command Line empty"});

    // Split on spaces with no shell: echo gets "one;two", "|" and "$(id)" as literal arguments and
    // prints them joined by single spaces, with the outer blanks gone.
    line->setText("  echo one;two | $(id) ");  // no shell: all literal arguments
    QTest::mouseClick(form.findChild<QPushButton*>("CommandRun"), Qt::LeftButton);
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    // Polled, because the program runs asynchronously and the status line comes only after it
    // ends.
    QTRY_COMPARE(out->toPlainText(), QString("one;two | $(id)\n[exit 0]\n"));  // then how it ended
    // The cursor is kept at the end, so the newest output stays in view.
    QCOMPARE(out->textCursor().position(), out->toPlainText().size());  // newest output in view
    QTest::mouseClick(form.findChild<QPushButton*>("CommandCopy"), Qt::LeftButton);
    QCOMPARE(desktop.clipboard, QString("one;two | $(id)\n[exit 0]\n"));
  }

  // Picking a catalogue entry copies its text into the command field and shows the mapped tool's
  // usage from the first line. A separator row maps to nothing, so it gives the not-found box and
  // the list closes.
  void catalogueEntriesShowUsageFromTheTopOrNotFound() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* list = form.findChild<QListWidget*>("ListCmd");
    QCOMPARE(list->count(), 76);
    Click(list, "Ipconfig /all");
    QCOMPARE(form.findChild<QLineEdit*>("TextDosCmd")->text(), QString("Ipconfig /all"));
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    QVERIFY2(!out->toPlainText().isEmpty(), "the usage text of the mapped tool");
    QCOMPARE(out->textCursor().position(), 0);  // usage texts are read from the top
    QVERIFY(desktop.messages.isEmpty());

    Click(list, "------------------");
    QCOMPARE(desktop.messages, QStringList{"File or command not found"});
    QVERIFY(!list->isVisible());
  }

  // Runs twice, first with the mouse and then with the keyboard. The store is shared across both
  // passes, so the target added in the first pass is still the single row in the second.
  void chosenAddressFollowsTheCommand() {
    for (const bool byKey : {false, true}) {
      FormMain form(desktop, probe, resolver, shared, store);
      if (!byKey) QVERIFY(store.AddTarget("10.0.0.1").outcome.ok());
      form.Load("");
      auto* list2 = form.findChild<QListView*>("List2");
      QCOMPARE(list2->model()->rowCount(), 1);
      auto* line = form.findChild<QLineEdit*>("TextDosCmd");
      line->setText("Tracert");
      if (byKey) {
        // The window must be active for the focus checks that follow.
        QVERIFY(testing::ShowActive(form));
        form.findChild<CommandPanel*>("Text111")->ShowPanel();
        // This button opens the address list with the keyboard focus in it.
        QTest::mouseClick(form.findChild<QPushButton*>("Command8"), Qt::LeftButton);
        QVERIFY(list2->hasFocus());
        QTest::keyClick(list2, Qt::Key_Return);  // the first entry is current
      } else {
        Click(list2, "10.0.0.1");
      }
      // The address is appended after one space, the cursor goes to the end, and the list closes.
      QCOMPARE(line->text(), QString("Tracert 10.0.0.1"));
      QCOMPARE(line->cursorPosition(), line->text().size());
      QVERIFY(!list2->isVisible());
    }
  }

  // The catalogue opens focused on row 0. Four presses of Down reach row 4, which holds "Ipconfig
  // /all"; Return picks it, closes the list and puts the focus back in the command field.
  void catalogueIsPickedWithTheKeyboard() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    form.findChild<CommandPanel*>("Text111")->ShowPanel();
    QTest::mouseClick(form.findChild<QPushButton*>("CommandSel"), Qt::LeftButton);
    auto* list = form.findChild<QListWidget*>("ListCmd");
    QVERIFY(list->isVisible());
    QVERIFY(list->hasFocus());
    QCOMPARE(list->currentRow(), 0);
    for (int i = 0; i < 4; ++i) QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    QCOMPARE(line->text(), QString("Ipconfig /all"));
    QVERIFY(!form.findChild<QPlainTextEdit*>("txtOutputs")->toPlainText().isEmpty());  // its usage text
    QVERIFY(desktop.messages.isEmpty());
    QVERIFY(!list->isVisible());
    QVERIFY(line->hasFocus());
  }

  // Each of the four cases must produce exactly one message box, and every box is drawn and
  // measured by BoxDesktop.
  void errorBoxesOverThePanelAreReadable() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.show();
    form.findChild<CommandPanel*>("Text111")->ShowPanel();
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    // Every box the panel shows: from Run (Enter) and from the separate window's button,
    // which finds no terminal on an empty search path.
    QTemporaryDir emptyPath;
    // PATH is emptied and TERMINAL unset, so that no terminal emulator can be found. Both are put
    // back before any check, so a failing comparison cannot leave later tests with an empty search
    // path.
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedTerminal = qgetenv("TERMINAL");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("TERMINAL");
    const struct {
      const char* typed;
      const char* button;  // nullptr: Enter in the command field
    } cases[] = {
        {"   ", nullptr},
        {"korvane-no-such-program-7f3e", nullptr},
        {"   ", "Command7"},
        {"Ipconfig", "Command7"},
    };
    for (const auto& c : cases) {
      line->setText(c.typed);
      if (c.button) QTest::mouseClick(form.findChild<QPushButton*>(c.button), Qt::LeftButton);
      else QTest::keyClick(line, Qt::Key_Return);
    }
    qputenv("PATH", savedPath);
    // TERMINAL is only set again if it existed before; otherwise it stays unset.
    if (!savedTerminal.isNull()) qputenv("TERMINAL", savedTerminal);
    // The messages follow the case order. "Ipconfig" with the separate-window button gets as far
    // as the terminal lookup, which fails.
    QCOMPARE(desktop.messages, (QStringList{"Command Line empty", "File or command not found", "Command Line empty",
                                            "No terminal emulator found"}));
    QCOMPARE(desktop.contrasts.size(), 4);
    // 4.5 is the WCAG AA minimum contrast for normal-sized text.
    for (double ratio : desktop.contrasts) QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
  }

  // F9 pressed in the ping target opens the panel, moves the focus to the command field and
  // selects its text. Typed keys therefore replace the command, and the target's text stays
  // unchanged.
  void f9FocusesTheCommandField() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    ip->setFocus();
    const QString target = ip->text();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
    QVERIFY(form.findChild<CommandPanel*>("Text111")->isVisible());
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    QCOMPARE(QApplication::focusWidget(), line);
    // The command shown ("Tracert" at first) is selected: what is typed replaces it.
    QCOMPARE(line->text(), QString("Tracert"));
    QTest::keyClicks(QApplication::focusWidget(), "ipconfig");
    QCOMPARE(line->text(), QString("ipconfig"));
    QCOMPARE(ip->text(), target);

    // Opened again over a command of the user's: still selected, and an arrow key keeps
    // it for editing.
    QTest::mouseClick(form.findChild<QPushButton*>("CommandQuit2"), Qt::LeftButton);  // Back
    // Reopened over the user's own command, the text is selected again. End drops the selection
    // and moves the cursor to the end, so the typed text is appended.
    QTest::keyClick(ip, Qt::Key_F9);
    QCOMPARE(QApplication::focusWidget(), line);
    QCOMPARE(line->selectedText(), QString("ipconfig"));
    QTest::keyClick(line, Qt::Key_End);
    QTest::keyClicks(line, " /all");
    QCOMPARE(line->text(), QString("ipconfig /all"));
  }

  // Each way of leaving a running command ends it with everything it started.
  void leavingACommandEndsItsProcessGroup() {
    // sh ignores TERM, and the ignored disposition passes on to sleep. The trailing ":" keeps sh
    // waiting as the parent of sleep, so the group holds two processes that only SIGKILL ends
    // within 30 s.
    const QString silent = R"(sh -c "trap '' TERM; sleep 30; :")";  // only SIGKILL ends it
    using Way = std::function<void(FormMain&)>;
    // Shared lookup helper for the lambdas below.
    auto widget = [](FormMain& f, const char* name) { return f.findChild<QWidget*>(name); };
    // Each entry is one way of leaving the running command. The null entry stands for setting the
    // stop flag and then destroying the window.
    const std::vector<std::pair<const char*, Way>> ways = {
        {"Esc", [&](FormMain& f) { QTest::keyClick(widget(f, "TextDosCmd"), Qt::Key_Escape); }},
        {"Ctrl+C in the output", [&](FormMain& f) {
           widget(f, "txtOutputs")->setFocus();
           QTest::keyClick(widget(f, "txtOutputs"), Qt::Key_C, Qt::ControlModifier);
         }},
        {"Ctrl+C in the command", [&](FormMain& f) { QTest::keyClick(widget(f, "TextDosCmd"), Qt::Key_C, Qt::ControlModifier); }},
        {"Esc on a button", [&](FormMain& f) {
           // Puts the focus where a click on Run would leave it, so Esc reaches the button rather
           // than the field.
           widget(f, "CommandRun")->setFocus();  // where a click on Run leaves it
           QTest::keyClick(widget(f, "CommandRun"), Qt::Key_Escape);
         }},
        {"Stop", [&](FormMain& f) { QTest::mouseClick(widget(f, "CommandStop2"), Qt::LeftButton); }},
        {"Back", [&](FormMain& f) { QTest::mouseClick(widget(f, "CommandQuit2"), Qt::LeftButton); }},
        {"a new Run", [&](FormMain& f) {
           // A new Run of "true" must retire the running command before starting its own.
           f.findChild<QLineEdit*>("TextDosCmd")->setText("true");
           QTest::mouseClick(widget(f, "CommandRun"), Qt::LeftButton);
         }},
        {"closing the window", [&](FormMain& f) { f.close(); }},
        {"destroying the window", nullptr},  // a stop that only stops reading, then the end
    };
    // Each way gets a fresh form. It is held in a unique_ptr so that the destroying case can
    // delete it in the middle of the iteration.
    for (const auto& [name, way] : ways) {
      auto form = std::make_unique<FormMain>(desktop, probe, resolver, shared, store);
      form->Load("");
      form->show();
      auto* panel = form->findChild<CommandPanel*>("Text111");
      panel->ShowPanel();
      form->findChild<QLineEdit*>("TextDosCmd")->setText(silent);
      qint64 group = 0;
      std::optional<std::pair<bool, int>> ended;  // signalled, code
      // group is read right after CommandRun returns, so this timer must fire while CommandRun is
      // still processing events. The explicit way = way copy is needed because a C++17 lambda
      // cannot capture a structured binding.
      QTimer::singleShot(300, form.get(), [&, way = way] {
        // The child's pid is then used as a process-group id, so the child is expected to lead its
        // own group.
        group = panel->Runner()->ChildProcessId();
        // Told also by a runner that a new Run has retired.
        QObject::connect(panel->Runner(), &ClassDos::ProgramEnded, form.get(),
                         [&](qint64, bool signalled, int code) { ended = std::pair(signalled, code); });
        // The connection uses the form as its context, so it is dropped when the form is
        // destroyed.
        if (way) way(*form);
        else shared.ConsoleStopRequested = true;
      });
      panel->CommandRun();
      QVERIFY2(group > 0, name);
      if (!way) {
        // Reading has stopped, but the group must still be alive at this point; only the
        // destruction that follows may end it.
        QVERIFY2(!GroupGone(group), name);
        form.reset();
      }
      // 20 s is shorter than the 30 s sleep, so a group that disappears within this time was ended
      // by the panel and not by the sleep running out.
      QTRY_VERIFY2_WITH_TIMEOUT(GroupGone(group), name, 20000);
      if (way) {
        // Killed, not ended by itself once its sleep was over.
        QTRY_VERIFY2_WITH_TIMEOUT(ended.has_value(), name, 20000);
        // Reported as signalled with SIGKILL (9), not as a normal exit code.
        QVERIFY2(*ended == std::pair(true, SIGKILL), name);
      }
    }
  }

  // Ctrl+C stops only when nothing is selected; with a selection it copies.
  void ctrlCWithASelectionCopies() {
    // Ctrl+C is tried in both the output and the command field, each with and without a selection.
    // With a selection it copies; without one it sets the stop flag.
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    line->setText("echo some output");
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY(out->toPlainText().startsWith("some output\n"));
    const struct {
      QWidget* widget;
      bool select;
      bool stops;
    } cases[] = {{out, true, false}, {line, true, false}, {out, false, true}, {line, false, true}};
    for (const auto& c : cases) {
      // Each case starts with both selections cleared, so a selection made in an earlier case
      // cannot change the result.
      out->moveCursor(QTextCursor::Start);
      line->deselect();
      // Selects from the start to the end of the first word, "some".
      if (c.select && c.widget == out) out->moveCursor(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
      // Selects "echo", the first four characters of the command.
      if (c.select && c.widget == line) line->setSelection(0, 4);
      shared.ConsoleStopRequested = false;
      QTest::keyClick(c.widget, Qt::Key_C, Qt::ControlModifier);
      QCOMPARE(shared.ConsoleStopRequested, c.stops);
    }
  }

  // Output reaches the box in batches, in order; past the cap only its newest part stays.
  void longOutputIsKeptInOrderAndCut() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.show();
    auto* panel = form.findChild<CommandPanel*>("Text111");
    panel->ShowPanel();
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    // 100,000 lines of 100 characters: 10 MB in fewer lines than the line cap.
    const QString wide = dataDir.filePath("wide.txt");
    {
      QFile file(wide);
      QVERIFY(file.open(QIODevice::WriteOnly));
      // Each line is 100 bytes: for i = 1, that is "1", a space, 97 x's and the newline. 100,000
      // lines therefore make 10,000,000 bytes.
      for (int i = 1; i <= 100000; ++i)
        file.write(QStringLiteral("%1 %2\n").arg(i).arg(QString(98 - QString::number(i).size(), 'x')).toLatin1());
    }
    const struct {
      QString command;
      int last;
      bool cut;
    } cases[] = {
        {"seq 1 200000", 200000, false},   // 1.3 MB
        {"seq 1 1300000", 1300000, true},  // 9.3 MB, and more lines than the cap
        {"cat " + wide, 100000, true},     // 10 MB in long lines
    };
    for (const auto& c : cases) {
      form.findChild<QLineEdit*>("TextDosCmd")->setText(c.command);
      panel->CommandRun();
      // Waits for the status line, which comes only after the last batch of output.
      QTRY_VERIFY(out->toPlainText().endsWith("[exit 0]\n"));
      const QStringList lines = out->toPlainText().split('\n');
      // A cut output begins with the cut note on its own line.
      const bool cut = lines.first() == QLatin1String(CommandPanel::kCutNote);
      QCOMPARE(cut, c.cut);
      QVERIFY(out->document()->characterCount() <= CommandPanel::kOutputCap);
      // The output's own lines are allowed up to the cap, plus one block for the status line.
      QVERIFY(out->document()->blockCount() <= CommandPanel::kOutputLineCap + 1);  // + the status line
      // Counting starts from the first kept number. The loop stops before the last two entries of
      // the split, which are "[exit 0]" and the empty string after the final newline.
      int expected = cut ? lines[1].section(' ', 0, 0).toInt() : 1;
      // A cut must have dropped the start, so the first kept number cannot be 1.
      QVERIFY(expected > 1 || !cut);
      for (int i = cut ? 1 : 0; i < lines.size() - 2; ++i, ++expected)
        QVERIFY2(lines[i].section(' ', 0, 0) == QString::number(expected), qPrintable(lines[i]));
      // The numbers run without a gap up to the program's last line, so nothing was lost at the
      // end.
      QCOMPARE(expected, c.last + 1);
      QCOMPARE(lines[lines.size() - 2], QString("[exit 0]"));
      if (cut)  // cut a little more than needed, not everything
        QVERIFY(out->document()->characterCount() > CommandPanel::kOutputCap / 2 ||
                out->document()->blockCount() > CommandPanel::kOutputLineCap / 2);
    }
  }


  // The status line always starts a line of its own: "half" has no newline, so one is added before
  // "[exit 1]". A program killed by a signal prints nothing and shows "[signal 15]".
  void exitStatusFollowsOnItsOwnLine() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* panel = form.findChild<CommandPanel*>("Text111");
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    const struct {
      const char* line;
      const char* shown;
    } cases[] = {
        {R"(sh -c "echo out; exit 3")", "out\n[exit 3]\n"},
        {R"(sh -c "printf half; exit 1")", "half\n[exit 1]\n"},
        {R"(sh -c "kill -TERM $$")", "[signal 15]\n"},
    };
    for (const auto& c : cases) {
      form.findChild<QLineEdit*>("TextDosCmd")->setText(c.line);
      panel->CommandRun();
      QTRY_COMPARE(out->toPlainText(), QString(c.shown));
    }
  }

  // F6 copies what the last Ipconfig run printed (not a usage text), as F6 is pressed.
  void f6CopiesTheLastIpconfigRun() {
    // F9 opens the panel from the window. Running Ipconfig fills the output and also Text1 with
    // the printed text, without the status line.
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    QTest::keyClick(&form, Qt::Key_F9);
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    line->setText("Ipconfig");
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(out->toPlainText().contains("[exit"), 10000);
    QString printed = out->toPlainText();
    // Drops everything from the status line on, leaving only what the program printed.
    printed.truncate(printed.lastIndexOf("[exit"));
    QVERIFY2(printed.contains("127.0.0.1"), qPrintable(printed));  // ip address lists loopback
    QTRY_COMPARE(form.findChild<QPlainTextEdit*>("Text1")->toPlainText(), printed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    const QString copied = desktop.clipboard;
    // F6 copies with CR LF line ends. The sample line is the loopback entry of the address
    // listing.
    QVERIFY2(copied.contains("inet 127.0.0.1/8 scope host lo\r\n"), qPrintable(copied));  // CR LF line ends
    // With the CRs removed and the blanks trimmed, the copy equals the printed text.
    QCOMPARE(QString(copied).remove('\r').trimmed(), printed.trimmed());

    // A usage run leaves Text1 alone, so F6 still copies the earlier result.
    line->setText("Ipconfig /?");  // a usage text is not a result
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(out->toPlainText().contains("[exit"), 10000);
    desktop.clipboard.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(desktop.clipboard, copied);
  }

  // A known tool that is not installed is told in the output, with its package; an
  // unknown name is still the box.
  void aMissingToolIsToldInTheOutput() {
    // With an empty PATH, the known name "Tracert" explains in the output which package to install
    // and shows no box, while the unknown name gets the box. The output is read before the second
    // command runs.
    QTemporaryDir emptyPath;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    line->setText("Tracert 127.0.0.1");
    QTest::keyClick(line, Qt::Key_Return);
    const QString shown = out->toPlainText();
    line->setText("frobnicate");
    QTest::keyClick(line, Qt::Key_Return);
    qputenv("PATH", savedPath);
    QCOMPARE(shown, QString("Tracert: traceroute or tracepath is not installed.\nThe Debian package traceroute "
                            "provides it: sudo apt install traceroute\n"));
    QCOMPARE(desktop.messages, QStringList{"File or command not found"});
  }

  // The output box does not wrap: every line of every missing-tool text must fit its
  // width at the window's first size, or the package's name is cut off at the right.
  void missingToolTextsFitTheOutputBox() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    form.findChild<CommandPanel*>("Text111")->ShowPanel();
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    // The usable width is the viewport minus the document margin on both sides.
    const int room = out->viewport()->width() - 2 * static_cast<int>(out->document()->documentMargin());
    const QFontMetrics metrics(out->font());
    // Treats every tool as missing, so each name yields its missing-tool text.
    const auto nothingInstalled = [](const std::string&) { return false; };
    int texts = 0;
    for (const char* name : {"Tracert", "PathPing", "Ipconfig", "Netstat", "Nbtstat", "ARP", "Route", "Ping",
                             "NsLookup", "Finger", "traceroute", "tracepath", "mtr", "ip", "ss", "nmblookup",
                             "dig", "host", "ifconfig", "arp", "route"}) {
      const std::string text = MissingToolText({name, "10.0.0.1"}, nothingInstalled);
      QVERIFY2(!text.empty(), name);
      ++texts;
      for (const QString& shown : QString::fromStdString(text).split('\n'))
        QVERIFY2(metrics.horizontalAdvance(shown) <= room,
                 qPrintable(QString("%1 (%2 px of %3)").arg(shown).arg(metrics.horizontalAdvance(shown)).arg(room)));
    }
    // Confirms that all 21 names were checked and none was skipped.
    QCOMPARE(texts, 21);
  }

  // An activation of the window (after one of the panel's message boxes, say) leaves the
  // focus in the command field while the panel is shown, not in the ping target under it.
  void anActivationKeepsTheFocusInTheShownPanel() {
    // Counts the window's activations. The first one puts the focus in the ping target; after the
    // panel opens, the focus is in the command field.
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QSignalSpy activations(&form, &FormMain::activated);
    QVERIFY(testing::ShowActive(form));
    QTRY_COMPARE(activations.count(), 1);
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    QCOMPARE(QApplication::focusWidget(), ip);
    form.findChild<QAction*>("mnuIPconfig")->trigger();
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    QCOMPARE(QApplication::focusWidget(), line);
    // A second top-level window of the program takes the activation away and gives it back on
    // close, much as a message box does.
    QWidget other;  // a window of the program's own, as a message box is
    QVERIFY(testing::ShowActive(other));
    other.close();
    QVERIFY(testing::ShowActive(form));
    QTRY_COMPARE(activations.count(), 2);
    QCOMPARE(QApplication::focusWidget(), line);
    // With the panel closed the activation gives the target the focus, as before.
    QTest::mouseClick(form.findChild<QPushButton*>("CommandQuit2"), Qt::LeftButton);
    QVERIFY(testing::ShowActive(other));
    other.close();
    QVERIFY(testing::ShowActive(form));
    QTRY_COMPARE(activations.count(), 3);
    QCOMPARE(QApplication::focusWidget(), ip);
  }

  // The copy action takes Text1 with its surrounding blanks removed.
  void copyIpconfigResultTakesText1Trimmed() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText("  some text  ");
    form.findChild<QAction*>("mnuCopyIPconfig")->trigger();
    QCOMPARE(desktop.clipboard, QString("some text"));
  }
};

// Creates the application object and runs every private slot, with init before each one. The moc
// include is needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(CommandPanelTest)
#include "command_panel_test.moc"
