// The add-group dialog of the scanner, offscreen, driven while its modal loop runs.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "lists/ui/form_add_ipg.h"

using namespace korvane;

namespace {

// Each message is flattened to "title: text" so that a test compares whole strings. The parent and
// the icon are ignored.
class RecordingDesktop : public QtDesktopServices {
 public:
  QStringList messages;
  void ShowMessage(QWidget*, const QString& title, const QString& text, Icon) override {
    messages << title + ": " + text;
  }
};

// The same lookup as for the single-address dialog, by the object name "FormAddIPG".
FormAddIPG* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormAddIPG" && w->isVisible()) return qobject_cast<FormAddIPG*>(w);
  return nullptr;
}

// Runs Ask, does the steps once the dialog is up, and closes it if they did not.
std::string AskAndDo(RecordingDesktop& desktop, const std::function<void(FormAddIPG*)>& steps) {
  QTimer::singleShot(0, [&] {
    FormAddIPG* dialog = OpenDialog();
    if (!dialog) return;
    // The dialog is activated before the steps, so the focus they set and the keys they send go to
    // it.
    dialog->activateWindow();
    steps(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
  return FormAddIPG::Ask(nullptr, {0, 0}, desktop);
}

QLineEdit* Field(FormAddIPG* d, const char* name) { return d->findChild<QLineEdit*>(name); }

}  // namespace

class FormAddIPGTest : public QObject {
  Q_OBJECT
 private slots:
  void twoAddressesGiveTheGroupEntry() {
    RecordingDesktop desktop;
    std::string entry = AskAndDo(desktop, [](FormAddIPG* d) {
      QCOMPARE(d->windowTitle(), QString(" Add  IP Group"));
      Field(d, "TextIP")->setText(" 192.168.001.1 ");
      Field(d, "TextIP2")->setText("192.168.1.254");
      QTest::mouseClick(d->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    });
    QCOMPARE(entry, "192.168.1.1" + std::string(40, ' ') + "192.168.1.254");
    QVERIFY(desktop.messages.isEmpty());
  }

  void twoEntersGiveAOneAddressGroup() {
    RecordingDesktop desktop;
    std::string entry = AskAndDo(desktop, [](FormAddIPG* d) {
      Field(d, "TextIP")->setFocus();
      Field(d, "TextIP")->setText("10.0.0.1");
      // Return in the first field copies it into the second, and Return there accepts. The group
      // is therefore one address.
      QTest::keyClick(Field(d, "TextIP"), Qt::Key_Return);
      QCOMPARE(Field(d, "TextIP2")->text(), QString("10.0.0.1"));
      QTest::keyClick(Field(d, "TextIP2"), Qt::Key_Return);
    });
    QCOMPARE(entry, "10.0.0.1" + std::string(40, ' ') + "10.0.0.1");
  }

  void invalidFieldsNameTheirFieldAndKeepTheDialogOpen() {
    struct Case { QString first, last, message; };
    // The message names field 1 when the first address is bad and field 2 otherwise. An empty
    // second field is an error here, and host names are rejected, unlike in the single-address
    // dialog.
    const Case cases[] = {
        {"10.0.1", "10.0.0.9", "IP Error: Invalid IP entry, Please check IP Field 1.   "},
        {"router", "10.0.0.9", "IP Error: Invalid IP entry, Please check IP Field 1.   "},
        {"10.0.0.1", "", "IP Error: Invalid IP entry, Please check IP Field 2.   "},
        {"10.0.0.1", "host", "IP Error: Invalid IP entry, Please check IP Field 2.   "},
    };
    for (const auto& c : cases) {
      RecordingDesktop desktop;
      bool stayedOpen = false;
      std::string entry = AskAndDo(desktop, [&](FormAddIPG* d) {
        Field(d, "TextIP")->setText(c.first);
        Field(d, "TextIP2")->setText(c.last);
        QTest::mouseClick(d->findChild<QPushButton*>("Command1"), Qt::LeftButton);
        stayedOpen = d->isVisible();
      });
      QVERIFY2(stayedOpen, qPrintable(c.first + " " + c.last));
      QCOMPARE(desktop.messages, QStringList{c.message});
      // After the error the dialog stays open until AskAndDo rejects it, so the result is empty.
      QCOMPARE(entry, std::string());
    }
  }

  void equalCopiesAndCancelGivesNothing() {
    RecordingDesktop desktop;
    std::string entry = AskAndDo(desktop, [](FormAddIPG* d) {
      Field(d, "TextIP")->setText("  10.9.9.9 ");
      // Command3 copies the trimmed first field into the second. Command2 then cancels, and
      // nothing is returned even with both fields filled.
      QTest::mouseClick(d->findChild<QPushButton*>("Command3"), Qt::LeftButton);
      QCOMPARE(Field(d, "TextIP2")->text(), QString("10.9.9.9"));
      QTest::mouseClick(d->findChild<QPushButton*>("Command2"), Qt::LeftButton);
    });
    QCOMPARE(entry, std::string());
  }
};

QTEST_MAIN(FormAddIPGTest)
#include "form_add_ipg_test.moc"
