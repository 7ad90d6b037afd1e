// The command panel in the main window, offscreen, running real programs (no network).
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "console/command_panel.h"
#include "monitor/form_main.h"
#include "tests/engine/fakes.h"
#include "tests/window/recording_desktop.h"

using namespace korvane;

class CommandPanelTest : public QObject {
  Q_OBJECT
  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  RecordingDesktop desktop;
  ProcessState shared;
  QTemporaryDir dataDir;
  AddressListStore store{dataDir.path().toStdString() + "/", ListStoreOptions{0, std::chrono::milliseconds(5000)}};

  static void Click(QListWidget* list, const QString& text) {
    auto items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    list->setCurrentItem(items.first());
    emit list->itemClicked(items.first());
  }

 private slots:
  void init() { desktop.messages.clear(); }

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
    shared.ConsoleStopRequested = false;
    QTest::mouseClick(form.findChild<QPushButton*>("CommandQuit2"), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QVERIFY(shared.ConsoleStopRequested);
    QTest::mouseClick(form.findChild<QPushButton*>("CommandIpconfig"), Qt::LeftButton);
    QVERIFY(panel->isVisible());
  }

  void runCapturesOutputAndEmptyLineIsRefused() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    line->setText("   ");
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(desktop.messages, QStringList{"Command Line empty"});

    line->setText("  echo one;two | $(id) ");  // no shell: all literal arguments
    QTest::mouseClick(form.findChild<QPushButton*>("CommandRun"), Qt::LeftButton);
    auto* out = form.findChild<QPlainTextEdit*>("txtOutputs");
    QCOMPARE(out->toPlainText(), QString("one;two | $(id)\n"));
    QCOMPARE(out->textCursor().position(), out->toPlainText().size());  // newest output in view
    QTest::mouseClick(form.findChild<QPushButton*>("CommandCopy"), Qt::LeftButton);
    QCOMPARE(desktop.clipboard, QString("one;two | $(id)\n"));
  }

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

  void chosenAddressFollowsTheCommand() {
    FormMain form(desktop, probe, resolver, shared, store);
    QVERIFY(store.AddTarget("10.0.0.1").outcome.ok());
    form.Load("");
    auto* list2 = form.findChild<QListWidget*>("List2");
    QCOMPARE(list2->count(), 1);
    Click(list2, "10.0.0.1");
    auto* line = form.findChild<QLineEdit*>("TextDosCmd");
    QCOMPARE(line->text(), QString("Tracert 10.0.0.1"));
    QCOMPARE(line->cursorPosition(), line->text().size());
  }

  void copyIpconfigResultTakesText1Trimmed() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    form.findChild<QPlainTextEdit*>("Text1")->setPlainText("  some text  ");
    form.findChild<QAction*>("mnuCopyIPconfig")->trigger();
    QCOMPARE(desktop.clipboard, QString("some text"));
  }
};

QTEST_MAIN(CommandPanelTest)
#include "command_panel_test.moc"
