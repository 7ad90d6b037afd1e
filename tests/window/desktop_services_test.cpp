// The real desktop's file opening, with stand-ins for xdg-open on PATH: a file that no
// program opens is told with its full path, at once or when the opener gives up.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include "platform/desktop/desktop_services.h"

using namespace korvane;

namespace {

// The text of the message box on screen, or empty text.
QString ShownMessage() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box->text();
  return {};
}

void CloseMessages() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
}

}  // namespace

class DesktopServicesTest : public QObject {
  Q_OBJECT
  QTemporaryDir bin, files;
  QByteArray savedPath = qgetenv("PATH");

  // An xdg-open that writes its arguments to `args` and ends with `status`.
  void FakeOpener(int status) {
    const QString script = bin.filePath("xdg-open");
    QFile f(script);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                .arg(files.filePath("args"))
                .arg(status)
                .toUtf8());
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  }
  QByteArray OpenerArguments() {
    QFile f(files.filePath("args"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

 private slots:
  void init() {
    QFile::remove(bin.filePath("xdg-open"));
    QFile::remove(files.filePath("args"));
    qputenv("PATH", bin.path().toLocal8Bit());  // only the stand-in, if any
  }
  void cleanup() {
    qputenv("PATH", savedPath);
    CloseMessages();
  }

  void withoutAnOpenerTheFailureNamesThePath() {
    QtDesktopServices desktop;
    const QString path = files.filePath("scan export.txt");
    const Status opened = desktop.OpenFile(path);
    QVERIFY(!opened);
    QCOMPARE(QString::fromStdString(opened.error()), QString::fromStdString(OpenFileFailure(path, "xdg-open is not installed")));
    QVERIFY(QString::fromStdString(opened.error()).endsWith("\n" + path));
  }

  void anOpenerTakesThePathAsOneArgument() {
    FakeOpener(0);
    QtDesktopServices desktop;
    const QString path = files.filePath("a log; $(x).txt");
    QVERIFY(desktop.OpenFile(path).ok());
    QTRY_COMPARE(OpenerArguments(), path.toUtf8() + "\n");
    QTest::qWait(300);  // its end is seen: nothing to tell
    QCOMPARE(ShownMessage(), QString());
  }

  void anOpenerThatGivesUpIsToldWithThePath() {
    FakeOpener(3);  // xdg-open: no program for the type
    QtDesktopServices desktop;
    const QString path = files.filePath("ping.txt");
    QVERIFY(desktop.OpenFile(path).ok());
    QTRY_COMPARE(ShownMessage(), QString::fromStdString(OpenFileFailure(path, "xdg-open could not open it")));
  }
};

QTEST_MAIN(DesktopServicesTest)
#include "desktop_services_test.moc"
