// Ending the program while a dialog or a menu runs its own event loop: the dialog is
// dismissed, the code that opened it goes on, a dialog opened after that returns at once,
// the windows get their close event and the main loop ends with the status given.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "platform/desktop/desktop_services.h"
#include "platform/desktop/program_end.h"

using namespace korvane;

namespace {

class RecordingWindow : public QWidget {
 public:
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    event->accept();
  }
};

}  // namespace

class ProgramEndTest : public QObject {
  Q_OBJECT

 private slots:
  void everyKindOfDialogIsLeftAndTheProgramEnds() {
    QtDesktopServices desktop;
    struct Case {
      const char* what;
      std::function<void(QWidget*)> open;  // blocks in the dialog's own loop
    };
    const Case cases[] = {
        {"message box", [&](QWidget* w) { desktop.ShowMessage(w, "Korvane", "A warning", DesktopServices::Icon::Warning); }},
        {"yes/no question", [&](QWidget* w) { QVERIFY(!desktop.AskYesNo(w, "Information", "Overwrite?")); }},
        {"save dialog", [&](QWidget* w) { QCOMPARE(desktop.AskSaveFile(w, "Save", "/tmp", "x", "Text Files (*.txt)", "txt"), QString()); }},
        {"open dialog", [&](QWidget* w) { QCOMPARE(desktop.AskOpenFile(w, "Open", "/tmp", "Text Files (*.txt)"), QString()); }},
        {"our own modal dialog", [](QWidget* w) {
           QDialog dialog(w);
           QCOMPARE(dialog.exec(), static_cast<int>(QDialog::Rejected));
         }},
        {"a dialog over a dialog", [&](QWidget* w) {
           QDialog outer(w);
           QTimer::singleShot(0, &outer, [&] { desktop.ShowMessage(&outer, "Korvane", "Inner", DesktopServices::Icon::None); });
           outer.exec();
         }},
        {"context menu", [](QWidget* w) {
           QMenu menu(w);
           menu.addAction("Copy");
           QCOMPARE(menu.exec(w->mapToGlobal(QPoint(10, 10))), static_cast<QAction*>(nullptr));
         }},
    };
    for (const Case& c : cases) {
      RecordingWindow window;
      window.resize(200, 100);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      bool openerWentOn = false, laterDialogReturned = false, sawItOpen = false, watchdogFired = false;
      QTimer::singleShot(0, &window, [&] {
        c.open(&window);
        openerWentOn = true;
        // Opened after the end: returns at once instead of keeping the program alive.
        desktop.ShowMessage(&window, "Korvane", "After the end", DesktopServices::Icon::None);
        laterDialogReturned = true;
      });
      QTimer::singleShot(300, &window, [&] {
        sawItOpen = QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr;
        EndProgram({&window}, 143);
      });
      // Only if the end failed: every loop is left from here so the test reports it.
      QTimer watchdog;
      watchdog.setSingleShot(true);
      connect(&watchdog, &QTimer::timeout, [&] {
        watchdogFired = true;
        DismissDialogs();
        QCoreApplication::exit(-1);
      });
      watchdog.start(10000);
      const int status = QApplication::exec();
      QVERIFY2(sawItOpen, c.what);
      QVERIFY2(!watchdogFired, c.what);
      QCOMPARE(status, 143);
      QVERIFY2(openerWentOn, c.what);
      QVERIFY2(laterDialogReturned, c.what);
      QCOMPARE(window.closes, 1);
      QVERIFY2(!window.isVisible(), c.what);
      QVERIFY2(QApplication::activeModalWidget() == nullptr, c.what);
      QVERIFY2(QApplication::activePopupWidget() == nullptr, c.what);
    }
  }
};

QTEST_MAIN(ProgramEndTest)
#include "program_end_test.moc"
