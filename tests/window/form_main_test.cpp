// The main window, offscreen, with a fake echo and a desktop that records instead of
// showing dialogs.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QDialog>
#include <QMenu>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <sys/stat.h>

#include "core/ping_format.h"
#include "core/ping_instance.h"
#include "core/ping_stats.h"
#include "monitor/ui/form_main.h"
#include "monitor/ui/transcript_view.h"
#include "tests/engine/fakes.h"
#include "tests/engine/file_size_limit.h"
#include "tests/window/form_main_parts.h"
#include "tests/window/recording_desktop.h"
#include "tests/window/show_active.h"
#include "tests/window/text_room.h"

using namespace korvane;

class FormMainTest : public QObject, testing::FormMainParts {
  Q_OBJECT

  QStringList StatsLines(FormMain& form) {
    return form.findChild<QPlainTextEdit*>("Text6")->toPlainText().split('\n');
  }

  // Turns on auto-saving of every record into a file of the data folder, as the menu does.
  QString SaveAllRecordsTo(FormMain& form, const QString& name) {
    const QString path = dataDir.filePath(name);
    desktop.saveAnswer = path;
    form.findChild<QAction*>("mnuExpAll")->trigger();
    return path;
  }

 private slots:
  void commandLineStartsASessionAtOnceAndStopEndsIt() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("127.0.0.1,600,400");
    QVERIFY(form.Session().SessionRunning());
    QCOMPARE(form.findChild<QLineEdit*>("TextIP")->text(), QString("127.0.0.1"));
    QCOMPARE(form.Session().SessionTarget(), std::string("127.0.0.1"));
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Session().Stats().Sent >= 3, 10000);
    QTest::mouseClick(form.findChild<QPushButton*>("CommandStop"), Qt::LeftButton);
    QVERIFY(!form.Session().SessionRunning());
    double sent = form.Session().Stats().Sent;
    QStringList values = StatsLines(form);
    QCOMPARE(values.size(), 12);
    QCOMPARE(values[0], QString::number(sent));
    QCOMPARE(values[1], QString::number(sent));
    QCOMPARE(values[2], QString("0"));
    QCOMPARE(values[3], QString("0.00 %"));
    QVERIFY(form.findChild<QPlainTextEdit*>("Text5")->isVisible());
    QCOMPARE(form.windowTitle(), QString("Korvane 4.32"));
    // Stopped for good: no tick comes any more.
    QTest::qWait(800);
    QCOMPARE(form.Session().Stats().Sent, sent);
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    QVERIFY(transcript->Lines().size() >= 4);
    QVERIFY(transcript->Lines()[1].startsWith("    Pinging  127.0.0.1  with 32 bytes of data:"));
  }

  // The disk under the chosen log fills up mid-session: one message, auto-saving off in
  // the menu, the session goes on, and the log keeps the lines that fitted whole.
  void aLogThatFillsUpIsToldOnceAndAutoSavingTurnsOff() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    const QString path = dataDir.filePath("ping-full.txt");
    desktop.saveAnswer = path;
    desktop.messages.clear();
    auto* all = form.findChild<QAction*>("mnuExpAll");
    all->trigger();
    QVERIFY(form.Session().Log().Saving());
    QVERIFY(all->isChecked());
    auto* menu = form.findChild<QMenu*>("mnuExportPing");
    QCOMPARE(menu->title(), QString("Auto.Saving.Ping.Log..."));
    {
      testing::FileSizeLimit full(150);  // room for one 102-byte line
      form.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
      QTest::mouseClick(form.findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(form.Session().Stats().Sent >= 3, 10000);
      QTest::mouseClick(form.findChild<QPushButton*>("CommandStop"), Qt::LeftButton);
    }
    QCOMPARE(desktop.messages.size(), 1);
    QVERIFY2(desktop.messages[0].startsWith("Cannot write the ping log " + path + ": "), qPrintable(desktop.messages[0]));
    QVERIFY(desktop.messages[0].contains("Logging has stopped"));
    QVERIFY(!form.Session().Log().Saving());
    QVERIFY(!all->isChecked());
    QVERIFY(!form.findChild<QAction*>("mnuStopLog")->isEnabled());
    QCOMPARE(menu->title(), QString("Auto.Save.Ping.Log"));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    QVERIFY(!bytes.isEmpty());
    QVERIFY(bytes.endsWith("\r\n"));  // no line cut off
  }

  // A pipe chosen as the log is refused at once, never opened (that would block here).
  void aPipeChosenAsTheLogIsRefused() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    const QString fifo = dataDir.filePath("log-pipe");
    QCOMPARE(::mkfifo(qPrintable(fifo), 0600), 0);
    desktop.saveAnswer = fifo;
    desktop.answerYes = false;  // keep the existing "file"
    desktop.messages.clear();
    QElapsedTimer took;
    took.start();
    form.findChild<QAction*>("mnuExpAll")->trigger();
    QVERIFY(took.elapsed() < 5000);
    QCOMPARE(desktop.messages.size(), 1);
    QVERIFY2(desktop.messages[0].startsWith("Cannot use " + fifo + " as the ping log: it is a pipe"),
             qPrintable(desktop.messages[0]));
    QVERIFY(!form.Session().Log().Saving());
    QVERIFY(!form.findChild<QAction*>("mnuExpAll")->isChecked());
    desktop.answerYes = true;
  }

  void commandLineEdgeCases() {
    {
      FormMain form(desktop, probe, resolver, shared, store);
      form.Load("    ");
      QVERIFY(!form.Session().SessionRunning());
      QCOMPARE(form.findChild<QLineEdit*>("TextIP")->text(), QString::fromStdString(resolver.local));
    }
    {
      FormMain form(desktop, probe, resolver, shared, store);
      form.Load("10.0.0.7");
      QVERIFY(form.Session().SessionRunning());
      QCOMPARE(form.Session().SessionTarget(), std::string("10.0.0.7"));
    }
  }

  void menusAndShortcuts() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    const std::pair<const char*, const char*> items[] = {
        {"mnuPing", "F7"}, {"mnuStop", "F8"}, {"mnuExit", "Ctrl+Q"}, {"mnuHowToUse", "F1"},
        {"mnuAbout", "F12"}, {"mnuWebsite", "F11"}, {"mnuCheckNew", "Ctrl+N"},
        {"mnuLatencyGraph", "Ctrl+G"}};
    for (auto [name, key] : items) {
      auto* a = form.findChild<QAction*>(name);
      QVERIFY2(a, name);
      QCOMPARE(a->shortcut(), QKeySequence(key));
    }
    QCOMPARE(form.findChild<QAction*>("mnuCheckNew")->text(), QString("Check for New Version           "));
    QCOMPARE(form.findChild<QAction*>("mnuHowToUse")->text(), QString("How to Use ?"));
    QCOMPARE(form.findChild<QAction*>("mnuAbout")->text(), QString("About Korvane"));
    QStringList menus;
    for (QAction* a : form.menuBar()->actions()) menus << a->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&Operate", "&Auto.Save.Ping.Log", "&Ping.Interval",
                                 "&Send.Buffer.Size", "&Time.Out", "Ping.&Number", "&View", "&Help"}));
    // No two items share a shortcut, so the View menu's takes none from the others.
    QSet<QKeySequence> keys;
    const auto actions = form.findChildren<QAction*>();
    for (QAction* a : actions) {
      if (a->shortcut().isEmpty()) continue;
      QVERIFY2(!keys.contains(a->shortcut()), qPrintable(a->objectName() + " " + a->shortcut().toString()));
      keys.insert(a->shortcut());
    }

    form.findChild<QAction*>("mnuHowToUse")->trigger();
    auto* help = form.findChild<QDialog*>("DialogHelp");
    QVERIFY(help && help->isVisible() && !help->isModal());
    QCOMPARE(help->windowTitle(), QString(" Korvane"));
    QTest::mouseClick(help->findChild<QPushButton*>("CommandQuit"), Qt::LeftButton);
    QVERIFY(!help->isVisible());

    desktop.messages.clear();
    form.findChild<QAction*>("mnuAbout")->trigger();
    QCOMPARE(desktop.messages.size(), 1);
    QVERIFY(desktop.messages[0].startsWith("Korvane 4.32"));
  }

  void pingDuringASessionStartsAnotherInstanceAndMovesUpLeft() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    ip->setText("10.0.0.1");
    form.findChild<QAction*>("mnuPing")->trigger();
    QVERIFY(form.Session().SessionRunning());
    form.move(300, 200);
    QPoint before = form.pos();
    desktop.started.clear();
    ip->setText(" 10.0.0.2 ");
    QTest::keyClick(ip, Qt::Key_Return);
    QCOMPARE(desktop.started.size(), 1);
    QVERIFY(desktop.started[0].endsWith(QString(" 10.0.0.2,%1,%2").arg(before.x() * 15).arg(before.y() * 15)));
    QCOMPARE(form.pos(), before - QPoint(30, 30));
    QCOMPARE(form.Session().SessionTarget(), std::string("10.0.0.1"));
    form.findChild<QAction*>("mnuStop")->trigger();
  }

  // Opening a menu is no activation: the window stays where the user, or the up-left
  // move after starting a second instance, put it. Menus open as a user opens them: by
  // a click on the menu bar (popup, which runs about-to-show) and by their Alt key.
  void openingAMenuLeavesTheWindowWhereItIs() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QSignalSpy activations(&form, &FormMain::activated);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(activations.count(), 1);  // the first showing centres it
    const QPoint placed(41, 60);
    form.move(placed);
    QTRY_COMPARE(form.pos(), placed);
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    // On X11 the open menu grabs the keyboard, so the focus goes to it and comes back
    // when it closes; the offscreen platform is told to do the same.
    auto openAndClose = [&](QMenu* menu, const std::function<void()>& open) {
      QSignalSpy shown(menu, &QMenu::aboutToShow);
      open();
      QTRY_VERIFY(menu->isVisible());
      QCOMPARE(shown.count(), 1);
      menu->windowHandle()->requestActivate();
      QTRY_COMPARE(QGuiApplication::focusWindow(), menu->windowHandle());
      QTest::keyClick(menu, Qt::Key_Escape);
      QTRY_VERIFY(!menu->isVisible());
      form.activateWindow();
      QTRY_COMPARE(QGuiApplication::focusWindow(), form.windowHandle());
      QTest::qWait(50);  // an activation would come queued after the focus returned
    };
    for (QAction* top : form.menuBar()->actions()) {
      QMenu* menu = top->menu();
      QVERIFY(menu);
      openAndClose(menu, [&] { menu->popup(form.menuBar()->mapToGlobal(form.menuBar()->actionGeometry(top).bottomLeft())); });
      QVERIFY2(form.pos() == placed, qPrintable(top->text()));
    }
    // By key, from the focused target field: Alt+T opens "&Time.Out".
    auto* timeOut = form.findChild<QMenu*>("mnuTimeOut");
    openAndClose(timeOut, [&] { QTest::keyClick(ip, Qt::Key_T, Qt::AltModifier); });
    QCOMPARE(form.pos(), placed);

    // Ping during a session: the window moves up-left, and a menu keeps it there.
    ip->setText("10.0.0.1");
    form.findChild<QAction*>("mnuPing")->trigger();
    QVERIFY(form.Session().SessionRunning());
    QTest::mouseClick(form.findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    const QPoint cascaded = placed - QPoint(30, 30);
    QTRY_COMPARE(form.pos(), cascaded);
    openAndClose(form.findChild<QMenu*>("mnuOperate"), [&] { QTest::keyClick(ip, Qt::Key_O, Qt::AltModifier); });
    QCOMPARE(form.pos(), cascaded);
    QCOMPARE(activations.count(), 1);
    form.findChild<QAction*>("mnuStop")->trigger();
  }

  // What the window shows fits its widget at the font the widget really uses. The
  // widest texts are made by the functions the session makes them with.
  void everyTextFitsItsWidgetAtTheFontsUsed() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto fits = [](QWidget* widget, const std::string& text, int room) {
      const int advance = testing::MetricsOf(widget).horizontalAdvance(QString::fromStdString(text));
      return advance <= room ? QString() : QString("%1: \"%2\" needs %3 px, has %4")
                                               .arg(widget->objectName(), QString::fromStdString(text))
                                               .arg(advance).arg(room);
    };

    // The transcript: echo lines with the widest sequence number of each width, the last
    // day of the year, a 15-character target, and every status text; the headers.
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    const std::string target = "010.077.001.051";
    const std::string stamp = FormatTimeStamp({12, 31, 23, 59, 59});
    std::vector<std::int32_t> statuses = {EchoStatus::Success, EchoStatus::BadAddress, 500, 11255, 99999};
    for (std::int32_t code = 11001; code <= 11023; ++code) statuses.push_back(code);
    statuses.push_back(EchoStatus::GeneralFailure);
    std::vector<std::string> lines;
    for (std::int32_t sequence : {9, 99, 999, 9999}) {
      const std::string seqText = FormatSequenceNumber(sequence);
      for (std::int32_t status : statuses)
        lines.push_back(EchoLineText(seqText, stamp, target, EchoOutcome{status, 9999, 255}));
    }
    QVERIFY(lines[3 * statuses.size()].find("9999.   12/31 23:59:59  010.077.001.051  time=9999ms  TTL=255") !=
            std::string::npos);
    const QString header = QString::fromStdString(SessionHeaderText(target, MaxEchoPayload));
    for (const QString& line : header.split("\r\n")) lines.push_back(line.toStdString());
    lines.push_back(RotationHeaderText(MaxEchoPayload));
    lines.push_back(std::string(CheckingLine));
    for (const std::string& line : lines) {
      const QString problem = fits(transcript, line, transcript->TextWidth());
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // The statistics: every label; every value at its widest (nine-digit counters,
    // 100.00 %, 9999 ms, TTL 255).
    form.ShowTranscript();  // the statistics columns show from the first session on
    auto* labels = form.findChild<QPlainTextEdit*>("Text5");
    auto* values = form.findChild<QPlainTextEdit*>("Text6");
    const QString labelsText = QString::fromStdString(StatsLabelsText());
    for (const QString& label : labelsText.split("\r\n")) {
      const QString problem = fits(labels, label.toStdString(), testing::TextRoom(labels));
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    PingStats allLost, noneLost;
    allLost.Sent = allLost.Lost = 999999999;
    noneLost.Sent = 999999999;
    for (PingStats* stats : {&allLost, &noneLost}) {
      stats->MinTime = stats->MaxTime = stats->AvgTime = 9999;
      stats->AvgTtl = 255;
      const QStringList shown = QString::fromStdString(StatsPanelText(*stats, "")).split("\r\n");
      QCOMPARE(shown.size(), 12);
      for (const QString& value : shown) {
        const QString problem = fits(values, value.toStdString(), testing::TextRoom(values));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
      }
    }
    QCOMPARE(QString::fromStdString(StatsPanelText(allLost, "")).split("\r\n")[3], QString("100.00 %"));

    // The host line holds the typed name, up to the 40 characters the target field takes.
    // A name wider than the column wraps onto the free lines below: all of it shows.
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    for (const std::string host : {"lab-host-1.lab.test", "lab-host-one-with-a-forty-char-long-name",
                                   "a-very-long-host-name.in.a.lab.test.corp"}) {
      QCOMPARE(static_cast<int>(host.size()) <= ip->maxLength(), true);
      form.ShowStats(StatsPanelText(noneLost, host));
      const QFontMetrics metrics = testing::MetricsOf(values);
      const QRect wrapped = metrics.boundingRect(QRect(0, 0, testing::TextRoom(values), 100000),
                                                 Qt::TextWordWrap | Qt::TextWrapAnywhere, QString::fromStdString(host));
      const int needed = 11 * metrics.lineSpacing() + wrapped.height() +
                         2 * static_cast<int>(values->document()->documentMargin());
      QVERIFY2(needed <= values->viewport()->height(),
               qPrintable(QString("%1 needs %2 px, has %3").arg(host.c_str()).arg(needed).arg(values->viewport()->height())));
      QTRY_COMPARE(values->verticalScrollBar()->maximum(), 0);  // nothing below the visible part
      QCOMPARE(values->horizontalScrollBar()->maximum(), 0);
      QVERIFY(values->toPlainText().endsWith(QString::fromStdString(host)));
    }

    // The target field and the captions of the buttons, with room to their borders.
    QVERIFY(fits(ip, target, testing::TextRoom(ip)).isEmpty());
    for (const char* name : {"Command3", "Command4", "CommandPing", "CommandStop", "CommandIpconfig"}) {
      auto* button = form.findChild<QPushButton*>(name);
      const QString problem = fits(button, button->text().toStdString(), testing::TextRoom(button) - 2 * 3);
      QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    QCOMPARE(form.findChild<QPushButton*>("Command3")->text(), QString("Add  IP/URL"));
  }

  void instanceCommandLineWritesPositionsAsQtWritesASingle() {
    // The command line is built without Qt; its numbers read as QString::number(float).
    for (int twips : {0, 15, -15, 4500, 99990, 999990, 999999, 1000000, 1000005, -1000005, 1000025,
                      1000015, 9999995, 1234567, 16777217, 123456789, -2000000, 2147483647}) {
      QString expected = QString("t,%1,%1").arg(QString::number(static_cast<float>(twips)));
      QCOMPARE(QString::fromStdString(InstanceCommandLine("t", twips, twips)), expected);
    }
  }

  void scannerTabPressArea() {
    QVERIFY(!FormMain::IsScannerTabPress(3000, 100));
    QVERIFY(FormMain::IsScannerTabPress(3001, 289));
    QVERIFY(!FormMain::IsScannerTabPress(3001, 290));
    QVERIFY(FormMain::IsScannerTabPress(5799, 0));
    QVERIFY(!FormMain::IsScannerTabPress(5800, 0));
  }

  // While an echo waits for its reply, F5, typing and F8 act at once; the reply that comes
  // after the stop prints and counts nothing.
  void keysActWhileAnEchoWaits() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    ip->setText("10.0.0.1");
    ip->setFocus();
    probe.gate.Hold();
    probe.gate.Pass(1);  // the first echo answers, the second waits
    QTest::keyClick(ip, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(form.Session().Stats().Sent, 1.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(probe.gate.Waiting(), 1, 10000);

    desktop.clipboard.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QVERIFY2(desktop.clipboard.contains("\r\nSent:   1\r\n"), qPrintable(desktop.clipboard));
    ip->selectAll();
    QTest::keyClicks(ip, "10.0.0.9");
    QCOMPARE(ip->text(), QString("10.0.0.9"));
    // A menu opens by its Alt key and its item takes effect, the echo still waiting.
    auto* timeOut = form.findChild<QMenu*>("mnuTimeOut");
    QTest::keyClick(ip, Qt::Key_T, Qt::AltModifier);
    QTRY_VERIFY(timeOut->isVisible());
    QAction* nineSeconds = form.findChild<QAction*>("mnuTO9000");
    QTest::mouseClick(timeOut, Qt::LeftButton, {}, timeOut->actionGeometry(nineSeconds).center());
    QTRY_VERIFY(!timeOut->isVisible());
    QCOMPARE(form.Session().Settings().TimeoutMs, 9000);
    QVERIFY(nineSeconds->isChecked());
    QCOMPARE(probe.gate.Waiting(), 1);
    ip->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ip);
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    const QStringList lines = transcript->Lines();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    QVERIFY(!form.Session().SessionRunning());
    QCOMPARE(probe.gate.Waiting(), 1);  // stopped while the echo still waits

    probe.gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(!form.Session().EchoPending(), 10000);
    QTest::qWait(100);
    QCOMPARE(transcript->Lines(), lines);
    QCOMPARE(form.Session().Stats().Sent, 1.0);
  }

  // Ctrl+C and Ctrl+V pressed in the window's fields run the Edit menu's Copy and Paste,
  // not the fields' own: Copy takes the whole field when nothing is selected, Paste
  // replaces the target, and pastes nothing where the target was not used last.
  void editKeysInTheFieldsRunTheMenuCommands() {
    (void)store.AddTarget("10.0.0.9");
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    auto* list = form.findChild<QListView*>("List1");
    QTRY_COMPARE(QApplication::focusWidget(), ip);  // the activation gives the target the focus
    QApplication::clipboard()->setText("NATIVE");   // what a field's own paste would insert
    ip->setText("host-name.example.net");
    const QModelIndexList saved = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "10.0.0.9", -1,
                                                       Qt::MatchExactly);
    QCOMPARE(saved.size(), 1);
    list->setCurrentIndex(saved[0]);

    struct Case {
      const char* what;
      QWidget* focus;
      int selectFrom, selectLength;  // in TextIP; -1: the caret after the fourth character
      Qt::Key key;
      QString targetAfter, clipboardAfter;
    };
    const Case cases[] = {
        {"Ctrl+C, nothing selected", ip, -1, 0, Qt::Key_C, "host-name.example.net", "host-name.example.net"},
        {"Ctrl+C, part selected", ip, 5, 4, Qt::Key_C, "host-name.example.net", "name"},
        {"Ctrl+V in the list", list, -1, 0, Qt::Key_V, "host-name.example.net", "10.1.1.1"},
        {"Ctrl+C in the list", list, -1, 0, Qt::Key_C, "host-name.example.net", "10.0.0.9"},
        {"Ctrl+V in the target", ip, -1, 0, Qt::Key_V, "10.1.1.1", "10.1.1.1"},
        {"Ctrl+V over a selection", ip, 0, 2, Qt::Key_V, "10.1.1.1", "10.1.1.1"},
    };
    for (const Case& c : cases) {
      c.focus->setFocus();
      QTRY_COMPARE(QApplication::focusWidget(), c.focus);
      if (c.focus == ip && c.selectFrom < 0) ip->setCursorPosition(4);
      else if (c.focus == ip) ip->setSelection(c.selectFrom, c.selectLength);
      desktop.clipboard = c.key == Qt::Key_V ? "10.1.1.1" : "before";
      QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
      QVERIFY2(ip->text() == c.targetAfter, c.what);
      QVERIFY2(desktop.clipboard == c.clipboardAfter, c.what);
    }
  }

  // The wheel over the transcript scrolls it as the wheel over its scroll bar does.
  void wheelOverTheTranscriptScrollsIt() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* bar = form.findChild<QScrollBar*>("VScroll1");
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    bar->setRange(0, 100);  // as a long session leaves it
    auto turn = [](QWidget* widget, int notch) {
      const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
      QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(widget, &wheel);
      return wheel.isAccepted();
    };
    for (int notch : {-120, 120, -240}) {
      bar->setValue(50);
      QVERIFY(turn(bar, notch));  // what the bar itself does with that turn
      const int byBar = bar->value();
      QVERIFY(byBar != 50);
      bar->setValue(50);
      QVERIFY(turn(transcript, notch));
      QCOMPARE(bar->value(), byBar);
      QCOMPARE(transcript->TopLine(), byBar);
    }
    bar->setValue(0);
    QVERIFY(!turn(transcript, 120));  // at the top: nothing moves
    QCOMPARE(bar->value(), 0);
  }

  // Where no program opens the log, the user learns where it is.
  void openPingLogWithoutAnOpenerNamesTheFile() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    const QString path = SaveAllRecordsTo(form, "ping-open.txt");
    QVERIFY(form.Session().Log().Saving());
    desktop.messages.clear();
    desktop.opened.clear();
    desktop.openFailure = "xdg-open is not installed";
    form.findChild<QAction*>("mnuOpenPingLog")->trigger();
    QCOMPARE(desktop.opened, QStringList{path});
    QCOMPARE(desktop.messages, QStringList{QString::fromStdString(OpenFileFailure(path, "xdg-open is not installed"))});
    QVERIFY(desktop.messages[0].contains("\n" + path));

    desktop.openFailure.clear();  // an opener there: nothing to tell
    desktop.messages.clear();
    form.findChild<QAction*>("mnuOpenPingLog")->trigger();
    QVERIFY(desktop.messages.isEmpty());
    QCOMPARE(desktop.opened, (QStringList{path, path}));
  }

  void doubleClickSelectsTheWholeTarget() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.show();
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    ip->setText("host-name.example.net");
    QTest::mouseDClick(ip, Qt::LeftButton);
    QCOMPARE(ip->selectedText(), ip->text());
  }

  // Closing the window during a session with auto-saving ends the session; the log keeps
  // its lines but gets no closing summary. Last: closing quits the application, so it
  // runs inside the application's own event loop, as in the program.
  void closingDuringASessionWritesNoSummaryToTheLog() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    const QString path = SaveAllRecordsTo(form, "ping-closed.txt");
    QVERIFY(form.Session().Log().Saving());
    form.findChild<QLineEdit*>("TextIP")->setText("127.0.0.1");
    form.findChild<QAction*>("mnuPing")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(form.Session().Stats().Sent >= 2, 10000);
    form.show();
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    QTimer::singleShot(10000, qApp, &QCoreApplication::quit);  // bound
    QApplication::exec();
    QVERIFY(!form.Session().SessionRunning());
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    QVERIFY(bytes.contains("127.0.0.1  time"));
    QVERIFY2(!bytes.contains("------") && !bytes.contains("Sent:"), bytes.constData());
  }
};

QTEST_MAIN(FormMainTest)
#include "form_main_test.moc"
