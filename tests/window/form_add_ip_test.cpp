// The add dialog of the target list, offscreen, driven while its modal loop runs.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "core/contrast.h"
#include "lists/ui/form_add_ip.h"
#include "platform/desktop/palettes.h"

using namespace korvane;

namespace {

// Records messages instead of showing them; everything else the dialog never uses.
class RecordingDesktop : public QtDesktopServices {
 public:
  // One record per ShowMessage call, so tests can check the title, text and icon of each message
  // and how many came.
  struct Message {
    QString title, text;
    Icon icon;
    bool dialogVisible;  // the dialog was still open when the message came
  };
  QList<Message> messages;
  void ShowMessage(QWidget* parent, const QString& title, const QString& text, Icon icon) override {
    // Whether the parent was visible is taken at the moment of the call. A null parent records
    // false.
    messages.append({title, text, icon, parent && parent->isVisible()});
  }
};

// Finds the dialog by its object name among the visible top-level widgets. Both the steps timer
// and the guard treat a null result as nothing to do.
FormAddIP* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "FormAddIP" && w->isVisible()) return qobject_cast<FormAddIP*>(w);
  return nullptr;
}

// Runs Ask and, once the dialog is up, the given steps; returns Ask's result. The steps
// must close the dialog; if they fail to, it is rejected so the test cannot hang.
std::string AskAndDo(RecordingDesktop& desktop, const std::function<void(FormAddIP*)>& steps,
                     QPoint anchor = {0, 0}, QWidget* parent = nullptr) {
  // A zero timeout fires only once an event loop runs, which here is Ask's modal loop, so the
  // dialog is already shown when this looks for it. The reference captures stay valid because Ask
  // does not return before that loop ends.
  QTimer::singleShot(0, [&] {
    FormAddIP* dialog = OpenDialog();
    if (!dialog) return;
    steps(dialog);
    // If the steps left the dialog open, it is rejected here so that Ask returns.
    if (dialog->isVisible()) dialog->reject();
  });
  // The guard is local, so it is destroyed when AskAndDo returns and cannot fire into a later
  // test. It gives the dialog 10 s.
  QTimer guard;  // a dialog that never appears to the steps is closed as well
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (FormAddIP* d = OpenDialog()) d->reject();
  });
  guard.start(10000);
  // Blocks until the dialog closes. Both timers fire inside this call.
  return FormAddIP::Ask(parent, anchor, desktop);
}

// Child lookups by object name; they return null if a name in the dialog changes.
QLineEdit* Text2(FormAddIP* d) { return d->findChild<QLineEdit*>("Text2"); }
QPushButton* Button(FormAddIP* d, const char* name) { return d->findChild<QPushButton*>(name); }

}  // namespace

class FormAddIPTest : public QObject {
  Q_OBJECT
 private slots:
  void entryIsCheckedAndNormalised_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressEnter");
    QTest::addColumn<QString>("result");
    QTest::newRow("address") << "192.168.1.1" << false << "192.168.1.1";
    QTest::newRow("leading zeros") << "192.168.001.010" << false << "192.168.1.10";
    QTest::newRow("leading zeros, Enter") << "  192.168.001.010 " << true << "192.168.1.10";
    QTest::newRow("host name keeps its case") << "  Host-A.Example.net " << false
                                              << "Host-A.Example.net";
    QTest::newRow("two parts is a host name") << "10.1" << true << "10.1";
    QTest::newRow("url") << "http://10.0.0.1:8080/x" << false << "http://10.0.0.1:8080/x";
    // Empty or all-space input returns an empty string and shows no message.
    QTest::newRow("empty closes silently") << "" << false << "";
    QTest::newRow("spaces close silently") << "     " << true << "";
  }
  void entryIsCheckedAndNormalised() {
    QFETCH(QString, typed);
    QFETCH(bool, pressEnter);
    QFETCH(QString, result);
    RecordingDesktop desktop;
    bool wasOpen = false;
    std::string got = AskAndDo(desktop, [&](FormAddIP* d) {
      wasOpen = true;
      QTest::keyClicks(Text2(d), typed);
      if (pressEnter) QTest::keyClick(Text2(d), Qt::Key_Return);
      else QTest::mouseClick(Button(d, "Command1"), Qt::LeftButton);
      // An accepted entry closes the dialog itself, before AskAndDo's fallback reject.
      QVERIFY(!d->isVisible());
    });
    // Without this flag, a dialog that was never found would still pass the rows that expect an
    // empty result.
    QVERIFY(wasOpen);
    QCOMPARE(QString::fromStdString(got), result);
    QVERIFY(desktop.messages.isEmpty());
  }

  void invalidAddressKeepsTheDialogOpenWithTheMessage() {
    RecordingDesktop desktop;
    bool stayedOpen = false;
    QString textAfterError;
    std::string got = AskAndDo(desktop, [&](FormAddIP* d) {
      QTest::keyClicks(Text2(d), "10.1.2");
      // The OK click and then Return each raise one message, and neither closes the dialog.
      QTest::mouseClick(Button(d, "Command1"), Qt::LeftButton);
      QTest::keyClick(Text2(d), Qt::Key_Return);
      stayedOpen = d->isVisible();
      textAfterError = Text2(d)->text();
      QTest::keyClicks(Text2(d), ".3");
      QTest::keyClick(Text2(d), Qt::Key_Enter);
    });
    QVERIFY(stayedOpen);
    QCOMPARE(textAfterError, QString("10.1.2"));
    QCOMPARE(desktop.messages.size(), 2);  // once per OK
    for (const auto& m : desktop.messages) {
      QCOMPARE(m.title, QString("IP Error"));
      QCOMPARE(m.text, QString("Invalid IP entry, Please check.   "));
      QCOMPARE(m.icon, DesktopServices::Icon::Critical);
      // The message arrives while the dialog it belongs to is still open.
      QVERIFY(m.dialogVisible);
    }
    QCOMPARE(got, std::string("10.1.2.3"));
  }

  void cancelEscAndCloseGiveNothing_data() {
    QTest::addColumn<int>("how");
    // 0 is the Cancel button, 1 is Esc in the field, and 2 is close(). Each gives an empty result
    // even though a valid address was typed.
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close") << 2;
  }
  void cancelEscAndCloseGiveNothing() {
    QFETCH(int, how);
    RecordingDesktop desktop;
    bool closed = false;
    std::string got = AskAndDo(desktop, [&](FormAddIP* d) {
      QTest::keyClicks(Text2(d), "10.0.0.1");
      if (how == 0) QTest::mouseClick(Button(d, "Command2"), Qt::LeftButton);
      if (how == 1) QTest::keyClick(Text2(d), Qt::Key_Escape);
      if (how == 2) d->close();
      closed = !d->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(got, std::string());
    QVERIFY(desktop.messages.isEmpty());
  }

  void looksAndSitsAsDesigned() {
    RecordingDesktop desktop;
    bool checked = false;
    // An opening window elsewhere: the dialog goes by the anchor, not centred over it.
    QWidget opener;
    // The opener is passed as Ask's parent. The checks below show the position comes from the
    // anchor, not from this geometry.
    opener.setGeometry(400, 300, 600, 500);
    opener.show();
    const QPoint anchor(1500, 3000);  // twips
    AskAndDo(desktop, [&](FormAddIP* d) {
      QCOMPARE(d->windowTitle(), QString(" Add  IP"));
      QVERIFY(d->isModal());
      // The size is given in twips and converted, 4935 by 2625.
      QCOMPARE(d->size(), QSize(TwipsToPixels(4935), TwipsToPixels(2625)));
      // The anchor plus an offset, converted: x 1500 + 240 = 1740 twips and y 3000 + 1640 = 4640
      // twips.
      QCOMPARE(d->pos(), QPoint(TwipsToPixels(1500 + 240), TwipsToPixels(3000 + 1640)));
      QCOMPARE(d->findChild<QLabel*>("Label1")->text(), QString("Add a IP or URL to the List:"));
      QCOMPARE(Button(d, "Command1")->text(), QString("OK"));
      QVERIFY(Button(d, "Command1")->isDefault());
      QCOMPARE(Button(d, "Command2")->text(), QString("Cancel"));
      auto* text1 = d->findChild<QLineEdit*>("Text1");
      QVERIFY(text1->isReadOnly());
      QCOMPARE(Text2(d)->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
      QVERIFY(!Text2(d)->hasFrame());
      // QLineEdit's default maxLength is 32767, so this checks the limit was raised well beyond
      // it.
      QVERIFY(Text2(d)->maxLength() > 100000);
      // The entry field has the focus, and the frame passes it on.
      QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Text2(d)));
      // The focus is moved to a button first, so that the next step is a real focus change.
      Button(d, "Command2")->setFocus();
      // Focusing the read-only Text1 must hand the focus on to Text2.
      text1->setFocus();
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Text2(d)));
      checked = true;
      d->reject();
    }, anchor, &opener);
    QVERIFY(checked);
  }

  // The entry's navy text keeps a light ground under a dark palette.
  void theEntryReadsInADarkPalette() {
    // The palette is restored before the ratio is checked, so a failing check does not leave the
    // dark palette for later tests.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(FusionPalette(PaletteChoice::Dark));
    RecordingDesktop desktop;
    double ratio = 0;
    AskAndDo(desktop, [&](FormAddIP* d) {
      const QPalette p = Text2(d)->palette();
      // The alpha byte is masked off so that only RGB enters the contrast ratio.
      ratio = ContrastRatio(p.color(QPalette::Text).rgb() & 0xFFFFFF, p.color(QPalette::Base).rgb() & 0xFFFFFF);
      d->reject();
    });
    QApplication::setPalette(before);
    // If the dialog was never found, ratio stays 0 and this fails.
    QVERIFY2(ratio >= TextContrastAA, qPrintable(QString::number(ratio)));
  }
};

QTEST_MAIN(FormAddIPTest)
#include "form_add_ip_test.moc"
