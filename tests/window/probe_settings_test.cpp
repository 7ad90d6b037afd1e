// Probe settings menus, the rotating-mode dialog, copy commands and the ping log menu of
// the main window, offscreen.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "monitor/ui/dialog_multi_buffer.h"
#include "monitor/ui/form_main.h"
#include "tests/engine/fakes.h"
#include "tests/engine/session_settle.h"
#include "tests/window/form_main_parts.h"
#include "tests/window/recording_desktop.h"

using namespace korvane;

// Drives the main window's probe-settings menus, rotating-size dialog, copy commands and ping log
// menu by triggering actions by object name, then reads back the checked marks, the session's
// settings and what the recording desktop captured. Every slot builds its own FormMain from the
// shared test parts and calls Load before acting. The scripted probe supplies echo replies, and
// the recording desktop stands in for the clipboard, file dialogs, questions and messages. Modal
// dialogs are answered by a zero-delay timer queued before the trigger, so the answer runs inside
// the dialog's own event loop.
class ProbeSettingsTest : public QObject, testing::FormMainParts {
  Q_OBJECT

  static QStringList Checked(FormMain& form, const char* menuName) {
    // Names follow the menu's action order, so a radio group yields a one-element list and an
    // empty list means no item is marked.
    QStringList names;
    for (QAction* a : form.findChild<QMenu*>(menuName)->actions())
      if (a->isChecked()) names << a->objectName();
    return names;
  }
  static void Trigger(FormMain& form, const char* name) { form.findChild<QAction*>(name)->trigger(); }

  // Fills the four boxes while the modal dialog runs, then presses OK or Cancel.
  static void AnswerMultiBuffer(FormMain& form, QStringList texts, const char* button) {
    // Must be queued before the trigger, since the modal dialog blocks until closed. The texts are
    // copied into the lambda, and the form is captured by reference because it outlives the call.
    QTimer::singleShot(0, &form, [&form, texts, button] {
      auto* dialog = form.findChild<DialogMultiBuffer*>("DialogMultiBuffer");
      QVERIFY(dialog && dialog->isVisible());
      // Expects at least four texts, one per box, each set as the box's edit text.
      for (int i = 0; i < 4; ++i) dialog->Combo(i)->setEditText(texts[i]);
      QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
    });
    // This item opens the dialog; the queued lambda fires once its event loop is running.
    Trigger(form, "mnubm2");
  }
  static std::vector<std::size_t> RotationLengths(FormMain& form) {
    std::vector<std::size_t> out;
    // One length per rotation step, to compare against the sizes typed or shown in the caption.
    for (const auto& p : form.Session().Settings().RotationPayloads) out.push_back(p.size());
    return out;
  }

 private slots:
  void startUpMarks() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    // The defaults after an empty Load: 0.6 s interval, 32-byte payload, 500 ms timeout and no
    // count limit. Each item's checked mark agrees with the settings read below.
    QCOMPARE(Checked(form, "mnuPingInterval"), QStringList{"mnuPI06"});
    QCOMPARE(Checked(form, "mnuSendBufferSize"), QStringList{"mnub02"});
    QCOMPARE(Checked(form, "mnuTimeOut"), QStringList{"mnuTO500"});
    QCOMPARE(Checked(form, "mnuPingNumber"), QStringList{"mnuTimes0"});
    QCOMPARE(form.Session().Settings().IntervalMs, 600);
    QCOMPARE(form.Session().Settings().Payload.size(), std::size_t{32});
    QCOMPARE(form.Session().Settings().TimeoutMs, 500);
    QCOMPARE(form.Session().Settings().CountLimit, std::int16_t{0});
    QVERIFY(!form.Session().Settings().Rotating);
    QCOMPARE(form.findChild<QAction*>("mnubm1")->text(), QString("16/32/64/1024  Bytes"));
    QCOMPARE(form.findChild<QAction*>("mnuPI01")->text(), QString("0.1  Second"));
    QCOMPARE(form.findChild<QAction*>("mnub12")->text(), QString("32000  Bytes"));
    QCOMPARE(form.findChild<QAction*>("mnuTO9000")->text(), QString("9000 ms"));
    QCOMPARE(form.findChild<QAction*>("mnuTimes0")->text(), QString("Never Stop"));
    // Counts pin the number of choices in each menu, so a menu that gains or loses an entry fails
    // here.
    QCOMPARE(form.findChild<QMenu*>("mnuPingInterval")->actions().size(), 19);
    QCOMPARE(form.findChild<QMenu*>("mnuTimeOut")->actions().size(), 18);
  }

  void eachMenuIsARadioGroup() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    // Each trigger moves the single check within its menu and writes the matching value into the
    // session's settings.
    Trigger(form, "mnuPI15");
    QCOMPARE(Checked(form, "mnuPingInterval"), QStringList{"mnuPI15"});
    QCOMPARE(form.Session().Settings().IntervalMs, 1500);
    Trigger(form, "mnuTO9000");
    QCOMPARE(Checked(form, "mnuTimeOut"), QStringList{"mnuTO9000"});
    QCOMPARE(form.Session().Settings().TimeoutMs, 9000);
    Trigger(form, "mnuTimes4");
    QCOMPARE(Checked(form, "mnuPingNumber"), QStringList{"mnuTimes4"});
    QCOMPARE(form.Session().Settings().CountLimit, std::int16_t{4});
    Trigger(form, "mnub12");
    QCOMPARE(Checked(form, "mnuSendBufferSize"), QStringList{"mnub12"});
    // A fixed size becomes a payload of that many 'X' bytes.
    QCOMPARE(form.Session().Settings().Payload, std::string(32000, 'X'));
    Trigger(form, "mnubm1");
    QCOMPARE(Checked(form, "mnuSendBufferSize"), QStringList{"mnubm1"});
    // Rotation clears the fixed payload and takes its four lengths from the caption 16/32/64/1024.
    QVERIFY(form.Session().Settings().Rotating);
    QVERIFY(form.Session().Settings().Payload.empty());
    QCOMPARE(RotationLengths(form), (std::vector<std::size_t>{16, 32, 64, 1024}));
    Trigger(form, "mnub01");  // a fixed size ends the rotation
    QCOMPARE(Checked(form, "mnuSendBufferSize"), QStringList{"mnub01"});
    QVERIFY(!form.Session().Settings().Rotating);
    QCOMPARE(form.Session().Settings().Payload.size(), std::size_t{16});
  }

  void intervalChangeAppliesToARunningSession() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("10.0.0.1");
    form.Session().ProbeTick();  // the first tick restores the saved interval
    Trigger(form, "mnuPI01");
    // The new interval reaches the running timer without stopping it.
    QCOMPARE(form.Session().Timer1().interval(), 100);
    QVERIFY(form.Session().Timer1().isActive());
    // Ends the session that Load started for the address.
    form.Session().StopPingSession();
  }

  void multiBufferDialogAcceptedWithTypedSizes() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    AnswerMultiBuffer(form, {"100", "abc", "32  Bytes", "8192  Bytes"}, "CommandOK");
    QCOMPARE(form.findChild<QAction*>("mnubm1")->text(), QString("100/32/32/8192  Bytes"));
    QCOMPARE(Checked(form, "mnuSendBufferSize"), QStringList{"mnubm1"});
    // "abc" has no leading number and becomes 32, and "32  Bytes" reads as 32. The typed 100 shows
    // in the caption, yet its rotation payload is empty, while 32 and 8192 keep their length.
    QCOMPARE(RotationLengths(form), (std::vector<std::size_t>{0, 32, 32, 8192}));
    auto* dialog = form.findChild<DialogMultiBuffer*>("DialogMultiBuffer");
    QVERIFY(!dialog->isVisible());
    // The dialog is hidden, not destroyed, so its boxes keep what was typed.
    QCOMPARE(dialog->Combo(0)->currentText(), QString("100"));  // kept for next time
  }

  void multiBufferDialogCancelledRewritesOnlyTheCaption() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    // A fixed 64-byte choice is marked first, so a cancel must leave that choice, not rotation, in
    // force.
    Trigger(form, "mnub03");
    AnswerMultiBuffer(form, {"512", "512", "512", "512"}, "CommandCancel");
    QCOMPARE(form.findChild<QAction*>("mnubm1")->text(), QString("16/32/64/1024  Bytes"));
    QCOMPARE(Checked(form, "mnuSendBufferSize"), QStringList{"mnub03"});
    QVERIFY(!form.Session().Settings().Rotating);
    QCOMPARE(form.Session().Settings().Payload.size(), std::size_t{64});
  }

  void oddTypedSizesNeverCrashAndSendNoData() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    AnswerMultiBuffer(form, {"-5", "1e9", QString(200, '9'), " 1024.5 Bytes"}, "CommandOK");
    // These four cases trace the parsing. "-5" falls back to 32. "1e9" parses as 1. Two hundred
    // nines clamp to the largest int. " 1024.5 Bytes" rounds half to even, giving 1024. Only 1024
    // and the fallback 32 keep a payload length; 1 and the clamped value send none.
    QCOMPARE(form.RotationSizes()[0], 32);          // no number at the start
    QCOMPARE(form.RotationSizes()[1], 1);           // the number stops at "e"
    QCOMPARE(form.RotationSizes()[2], 2147483647);  // saturates instead of overflowing
    QCOMPARE(form.RotationSizes()[3], 1024);        // halves to even
    QCOMPARE(RotationLengths(form), (std::vector<std::size_t>{32, 0, 0, 1024}));
  }

  void copyCommands() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    desktop.clipboard = "stale";
    Trigger(form, "mnuCopyPing");  // before any echo: an empty clipboard, no message
    QCOMPARE(desktop.clipboard, QString());
    QVERIFY(desktop.messages.isEmpty());

    auto* ip = form.findChild<QLineEdit*>("TextIP");
    ip->setText("192.168.100.200");
    // Start 4, length 3 selects "168", so only the selection is copied.
    ip->setSelection(4, 3);
    Trigger(form, "mnuCopy");
    QCOMPARE(desktop.clipboard, QString("168"));
    ip->deselect();
    // With no selection, the whole field is copied.
    Trigger(form, "mnuCopy");
    QCOMPARE(desktop.clipboard, QString("192.168.100.200"));

    // The second echo carries a nonzero status and counts as lost. This leaves three replies of
    // 10, 12 and 14 ms with TTL 64.
    probe.script = {{0, 10, 64}, {11010, 0, 0}, {0, 12, 64}, {0, 14, 64}};
    ip->setText("10.0.0.1");
    Trigger(form, "mnuPing");
    for (int i = 0; i < 4; ++i) {
      // One tick sends one echo, and Settle waits for its reply to be handled before the next
      // tick.
      form.Session().ProbeTick();
      QVERIFY(testing::Settle(form.Session()));
    }
    Trigger(form, "mnuStop");
    Trigger(form, "mnuCopyPing");
    QStringList lines = desktop.clipboard.split("\r\n");
    // The summary has twelve CRLF-separated lines. The host line is padded with 255 spaces since
    // no name was resolved. Loss is 1 of 4, giving 25.00 %. The average time is (10+12+14)/3 = 12
    // ms.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines[0], "Host:   " + QString(255, ' '));
    QCOMPARE(lines[1], QString("IP:   10.0.0.1       "));
    QCOMPARE(lines[6], QString("Loss Rate:   25.00 %"));
    QCOMPARE(lines[10], QString("Avg Time:   12 ms"));
    QCOMPARE(lines[11], QString("Avg TTL:   64"));
  }

  void logMenuNewFileModesAndStop() {
    QTemporaryDir dir;
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.findChild<QLineEdit*>("TextIP")->setText("192.168.1.1");
    auto* menu = form.findChild<QMenu*>("mnuExportPing");
    QCOMPARE(menu->title(), QString("&Auto.Save.Ping.Log"));
    QVERIFY(!form.findChild<QAction*>("mnuStopLog")->isEnabled());

    desktop.saveAnswer = "";  // cancelled: nothing changes
    Trigger(form, "mnuExpAll");
    QCOMPARE(Checked(form, "mnuStartLog"), QStringList());
    // The save dialog gets a title, the home folder, a suggested name built from the address with
    // dots turned into underscores, a filter and a default extension.
    QCOMPARE(desktop.saveDialogs.last(),
             (QStringList{"From now on, Ping result will be export to this File", QDir::homePath(),
                          "Ping_192_168_1_1", "Text Files (*.txt)", "txt"}));

    QString path = dir.filePath("Ping_192_168_1_1.txt");
    // The answer is padded with spaces; the log path compared below is the trimmed one.
    desktop.saveAnswer = "  " + path + " ";
    Trigger(form, "mnuExpTimeout");
    QVERIFY(QFile::exists(path));
    QCOMPARE(form.Session().Log().Path(), path.toStdString());
    QCOMPARE(Checked(form, "mnuStartLog"), QStringList{"mnuExpTimeout"});
    QCOMPARE(menu->title(), QString("Auto.Saving.Ping.Log..."));
    // Starting a log renames the menu and enables the stop item.
    QVERIFY(form.findChild<QAction*>("mnuStopLog")->isEnabled());

    int dialogs = desktop.saveDialogs.size();
    Trigger(form, "mnuExpSucceed");  // already saving: the mode switches, same file
    QCOMPARE(desktop.saveDialogs.size(), dialogs);
    QCOMPARE(Checked(form, "mnuStartLog"), QStringList{"mnuExpSucceed"});
    QVERIFY(form.Session().Log().Mode() == LogMode::Successes);

    Trigger(form, "mnuOpenPingLog");
    // While a log is open, this item opens its file directly, without asking.
    QCOMPARE(desktop.opened, QStringList{path});

    Trigger(form, "mnuStopLog");
    QCOMPARE(menu->title(), QString("Auto.Save.Ping.Log"));
    QCOMPARE(Checked(form, "mnuStartLog"), QStringList());
    QVERIFY(!form.Session().Log().Saving());
    // Stopping clears the mode, the path and the marks, and restores the title with its
    // accelerator.
    QVERIFY(form.Session().Log().Path().empty());
    QVERIFY(!form.findChild<QAction*>("mnuStopLog")->isEnabled());

    desktop.openAnswer = "";
    Trigger(form, "mnuOpenPingLog");  // nothing chosen: nothing opened
    QCOMPARE(desktop.openDialogs.last(), QString("Open Ping Log File"));
    // With no log running, the item asks for a file, and an empty answer opens nothing.
    QCOMPARE(desktop.opened.size(), 1);
  }

  void logMenuExistingFileYesEmptiesNoKeeps() {
    QTemporaryDir dir;
    QString path = dir.filePath("log.txt");
    // The first pass answers No and the second Yes. Each pass rewrites a five-byte file so the
    // overwrite question is asked.
    for (bool yes : {false, true}) {
      FormMain form(desktop, probe, resolver, shared, store);
      form.Load("");
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("old\r\n");
      f.close();
      desktop.saveAnswer = path;
      desktop.answerYes = yes;
      desktop.questions.clear();
      Trigger(form, "mnuExpAll");
      QCOMPARE(desktop.questions, QStringList{"Information: The same filename exist, overwrite it?"});
      // Yes empties the file to 0 bytes; No keeps its five bytes. Logging starts either way.
      QCOMPARE(QFileInfo(path).size(), yes ? 0 : 5);
      QCOMPARE(Checked(form, "mnuStartLog"), QStringList{"mnuExpAll"});
    }
  }

  void logMenuUnwritableFolderGivesAMessageAndNoMark() {
    QTemporaryDir dir;
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    desktop.messages.clear();
    // The folder does not exist inside the temporary directory, so the log file cannot be created.
    desktop.saveAnswer = dir.filePath("missing/folder/log.txt");
    Trigger(form, "mnuExpAll");
    QCOMPARE(desktop.messages.size(), 1);
    // One message names the path, and no mark, title change or log state follows.
    QVERIFY(desktop.messages[0].contains("missing/folder/log.txt"));
    QCOMPARE(Checked(form, "mnuStartLog"), QStringList());
    QVERIFY(!form.Session().Log().Saving());
    QVERIFY(form.Session().Log().Path().empty());
    QCOMPARE(form.findChild<QMenu*>("mnuExportPing")->title(), QString("&Auto.Save.Ping.Log"));
    QVERIFY(!form.findChild<QAction*>("mnuStopLog")->isEnabled());
  }
};

// The generated main creates the application and runs each private slot in order.
QTEST_MAIN(ProbeSettingsTest)
#include "probe_settings_test.moc"
