// The main window's saved target list against a real list file in a temporary folder.
#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "monitor/ui/form_main.h"
#include "tests/engine/fakes.h"
#include "tests/window/recording_desktop.h"

using namespace korvane;

class TargetListTest : public QObject {
  Q_OBJECT
  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  RecordingDesktop desktop;
  ProcessState shared;
  std::unique_ptr<QTemporaryDir> dataDir;
  std::unique_ptr<AddressListStore> store;
  std::unique_ptr<FormMain> form;

  void WriteList(const QByteArray& content) {
    QFile f(QString::fromStdString(store->FilePath()));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
  }
  QByteArray ListFile() {
    QFile f(QString::fromStdString(store->FilePath()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList Entries() {
    QStringList out;
    const QAbstractItemModel* rows = List1()->model();
    for (int i = 0; i < rows->rowCount(); ++i) out << rows->index(i, 0).data().toString();
    return out;
  }
  QListView* List1() { return form->findChild<QListView*>("List1"); }
  QModelIndex Row(int row) { return List1()->model()->index(row, 0); }
  QLineEdit* TextIP() { return form->findChild<QLineEdit*>("TextIP"); }
  void Load(const QByteArray& file) {
    WriteList(file);
    form = std::make_unique<FormMain>(desktop, probe, resolver, shared, *store);
    form->Load("");
  }
  // Answers the add dialog while it runs modally: types the text and presses OK, or
  // presses Cancel when text is null.
  void AnswerAddDialog(const QString& text, bool expectStaysOpen = false) {
    QTimer::singleShot(0, form.get(), [this, text, expectStaysOpen] {
      auto* dialog = form->findChild<QDialog*>("FormAddIP");
      QVERIFY(dialog && dialog->isVisible());
      if (text.isNull()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
      }
      auto* entry = dialog->findChild<QLineEdit*>("Text2");
      entry->setText(text);
      QTest::keyClick(entry, Qt::Key_Return);
      if (expectStaysOpen) {
        QVERIFY(dialog->isVisible());
        QCOMPARE(entry->text(), text);
        QTest::keyClick(dialog, Qt::Key_Escape);
      }
    });
    form->findChild<QAction*>("mnuAddIP")->trigger();
  }

 private slots:
  void init() {
    dataDir = std::make_unique<QTemporaryDir>();
    store = std::make_unique<AddressListStore>(dataDir->path().toStdString() + "/",
                                               ListStoreOptions{0, std::chrono::milliseconds(5000)});
    desktop.messages.clear();
  }
  void cleanup() { form.reset(); }

  void loadShowsSortedTargetsOnly() {
    // An empty line in a hand-edited file hides nothing after it.
    Load("10.0.0.2\r\n=10.9.9.1" + QByteArray(40, ' ') + "10.9.9.9\r\n10.0.0.1\r\n\r\n10.0.0.3\r\n");
    QCOMPARE(Entries(), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  }

  void addValidNormalisedDuplicateInvalidAndEmpty() {
    Load("10.0.0.1\r\n=10.9.9.1" + QByteArray(40, ' ') + "10.9.9.9\r\n \r\n");
    AnswerAddDialog("host-a");
    QCOMPARE(ListFile(), "host-a\r\n10.0.0.1\r\n=10.9.9.1" + QByteArray(40, ' ') + "10.9.9.9\r\n \r\n");
    QCOMPARE(Entries(), (QStringList{"10.0.0.1", "host-a"}));
    AnswerAddDialog(" 192.168.001.010 ");
    QCOMPARE(Entries(), (QStringList{"10.0.0.1", "192.168.1.10", "host-a"}));
    QByteArray before = ListFile();
    AnswerAddDialog("Host-A");       // listed, other case: nothing
    AnswerAddDialog("192.168.1.10");  // listed
    QCOMPARE(ListFile(), before);
    AnswerAddDialog("10.1.2", true);  // malformed: error box, dialog stays open
    QCOMPARE(desktop.messages, QStringList{"Invalid IP entry, Please check.   "});
    AnswerAddDialog("   ");           // empty: closes silently, nothing added
    AnswerAddDialog(QString());       // cancelled
    QCOMPARE(ListFile(), before);
    QCOMPARE(desktop.messages.size(), 1);
    AnswerAddDialog("10.1");          // a host name, not an address
    QVERIFY(Entries().contains("10.1"));
  }

  void deleteRestoresTheSelectionAndPicks() {
    Load("a\r\nb\r\nc\r\nb\r\n \r\n");
    QCOMPARE(Entries(), (QStringList{"a", "b", "b", "c"}));
    List1()->setCurrentIndex(Row(1));
    form->findChild<QAction*>("mnuDelIP")->trigger();
    QCOMPARE(Entries(), (QStringList{"a", "c"}));  // both lines of "b" go
    QCOMPARE(List1()->currentIndex().row(), 1);
    QCOMPARE(TextIP()->text(), QString("c"));
    QTest::mouseClick(form->findChild<QPushButton*>("Command4"), Qt::LeftButton);  // delete last
    QCOMPARE(Entries(), QStringList{"a"});
    QCOMPARE(List1()->currentIndex().row(), 0);
    QCOMPARE(TextIP()->text(), QString("a"));
    form->findChild<QAction*>("mnuDelIP")->trigger();
    QCOMPARE(Entries(), QStringList());
    QCOMPARE(TextIP()->text(), QString());
    form->findChild<QAction*>("mnuDelIP")->trigger();  // nothing selected: nothing happens
    QVERIFY(desktop.messages.isEmpty());
  }

  void pickCopyListAndPasteRules() {
    Load("10.0.0.1\r\nhost-a\r\n \r\n");
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QListView* list = List1();
    QRect second = list->visualRect(Row(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(TextIP()->text(), QString("host-a"));
    QCOMPARE(form->LastFocusedField(), QString("List1"));
    QVERIFY(!form->Session().SessionRunning());  // a pick does not ping

    desktop.clipboard = "9.9.9.9";
    form->findChild<QAction*>("mnuPaste")->trigger();  // the list was used last: nothing
    QCOMPARE(TextIP()->text(), QString("host-a"));
    form->findChild<QAction*>("mnuCopy")->trigger();   // Copy takes the selected entry
    QCOMPARE(desktop.clipboard, QString("host-a"));

    form->findChild<QAction*>("mnuCopyIP")->trigger();
    QCOMPARE(desktop.clipboard, QString("\r\n10.0.0.1\r\nhost-a"));

    TextIP()->setFocus();
    QTRY_COMPARE(form->LastFocusedField(), QString("TextIP"));
    desktop.clipboard = "9.9.9.9";
    form->findChild<QAction*>("mnuPaste")->trigger();
    QCOMPARE(TextIP()->text(), QString("9.9.9.9"));
  }

  void pingStartSavesTheTypedTargetOnce() {
    Load("10.0.0.1\r\n=10.9.9.1" + QByteArray(40, ' ') + "10.9.9.9\r\n \r\n");
    TextIP()->setText("10.0.0.9");
    form->findChild<QAction*>("mnuPing")->trigger();
    form->findChild<QAction*>("mnuStop")->trigger();
    QCOMPARE(ListFile(), "10.0.0.1\r\n=10.9.9.1" + QByteArray(40, ' ') + "10.9.9.9\r\n10.0.0.9\r\n \r\n");
    QCOMPARE(Entries(), (QStringList{"10.0.0.1", "10.0.0.9"}));
    QByteArray before = ListFile();
    form->findChild<QAction*>("mnuPing")->trigger();  // listed exactly: not saved again
    form->findChild<QAction*>("mnuStop")->trigger();
    QCOMPARE(ListFile(), before);
  }

  // A long list, as a user's file grows over years: every entry shows, in address order,
  // in List1 and in the command panel's list, and F4 copies them all; picking and
  // deleting work on it as on a short one.
  void aLongListIsShownWhole() {
    constexpr int kAddresses = 30000;
    QByteArray file;
    QSet<QString> expected;
    for (int i = kAddresses - 1; i >= 0; --i) {  // written backwards: the loader sorts
      const QString address = QString("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
      file += address.toLatin1() + "\r\n";
      expected << address;
    }
    file += "host-b\r\nhost-a\r\n10.0.0.1\r\n=10.9.9.1" + QByteArray(40, ' ') + "10.9.9.9\r\ncaf\xe9\r\n \r\n";
    expected << "host-b" << "host-a" << QString::fromUtf8("caf\u00e9");
    Load(file);
    const QStringList shown = Entries();
    QCOMPARE(shown.size(), kAddresses + 4);  // 10.0.0.1 is listed twice in the file
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()), expected);
    QCOMPARE(shown.mid(0, 4), (QStringList{"10.0.0.0", "10.0.0.1", "10.0.0.1", "10.0.0.2"}));
    QCOMPARE(shown.indexOf("10.0.0.10"), shown.indexOf("10.0.0.9") + 1);  // by value, not by text
    auto* panelList = form->findChild<QListView*>("List2");
    QVERIFY(panelList);
    QCOMPARE(panelList->model()->rowCount(), shown.size());
    QCOMPARE(panelList->model()->index(shown.size() - 1, 0).data().toString(), shown.last());

    form->findChild<QAction*>("mnuCopyIP")->trigger();
    QCOMPARE(desktop.clipboard, "\r\n" + shown.join("\r\n"));

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    List1()->scrollTo(Row(20000));
    QTest::mouseClick(List1()->viewport(), Qt::LeftButton, {}, List1()->visualRect(Row(20000)).center());
    QCOMPARE(TextIP()->text(), shown[20000]);
    form->findChild<QAction*>("mnuDelIP")->trigger();
    QCOMPARE(Entries().size(), shown.size() - 1);
    QVERIFY(!Entries().contains(shown[20000]));
    QCOMPARE(TextIP()->text(), shown[20001]);  // the next entry moves up and is picked
  }

  void unknownHostIsNotSaved() {
    Load("");
    TextIP()->setText("no-such-host");
    form->findChild<QAction*>("mnuPing")->trigger();
    QCOMPARE(Entries(), QStringList());
  }
};

QTEST_MAIN(TargetListTest)
#include "target_list_test.moc"
