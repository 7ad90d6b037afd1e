// The scanner window with the main window, offscreen: tabs, options, range checks, groups,
// and one scan whose report the test sends as a worker would. Workers are never started:
// the launcher only records.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStyle>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QClipboard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include "app/windows.h"
#include "core/contrast.h"
#include "core/list_file.h"
#include "core/mac_lookup.h"
#include "platform/desktop/layout_memory.h"
#include "platform/desktop/tab_strip.h"
#include "core/scan_rules.h"
#include "core/worker_command.h"
#include "platform/net/report_socket.h"
#include "scanner/ui/frm_options.h"
#include "scanner/ui/scan_grid.h"
#include "tests/engine/fakes.h"
#include "tests/engine/file_size_limit.h"
#include "tests/window/recording_desktop.h"
#include "tests/window/show_active.h"
#include "tests/window/text_room.h"

using namespace korvane;

namespace {
class RecordingLauncher : public WorkerLauncher {
 public:
  std::vector<std::string> commandLines;
  std::string failure;  // set: every start fails with it
  Result<LaunchId> LaunchWorker(const std::string&, const std::string& commandLine) override {
    if (!failure.empty()) return Fail(failure);
    commandLines.push_back(commandLine);
    return static_cast<LaunchId>(commandLines.size());
  }
};

// The neighbour table cannot be read: MAC lookups change no row.
ScanLookupConfig QuietLookups() {
  ScanLookupConfig lookups;
  lookups.ReadNeighbours = [] { return Result<std::vector<Neighbour>>(Fail("no neighbour table in this test")); };
  lookups.LocalHostAddress = [] { return std::string(); };
  return lookups;
}

// One notch of the wheel (up for a positive turn) over `widget`; true when it was used.
bool TurnWheel(QWidget* widget, int turn) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, turn), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &wheel);
  return wheel.isAccepted();
}

template <class T>
T* Visible(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return qobject_cast<T*>(w);
  return nullptr;
}
}  // namespace

class FormIPScanTest : public QObject {
  Q_OBJECT
  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  RecordingDesktop desktop;
  RecordingLauncher launcher;
  ProcessState shared;
  ScanOptions options;
  std::unique_ptr<QTemporaryDir> dataDir;
  std::unique_ptr<AddressListStore> store;
  std::unique_ptr<FormMain> main;
  std::unique_ptr<FormIPScan> scanner;

  QLineEdit* Field(const char* name) { return scanner->findChild<QLineEdit*>(name); }
  void Trigger(const char* name) { scanner->findChild<QAction*>(name)->trigger(); }

 private slots:
  void init() {
    dataDir = std::make_unique<QTemporaryDir>();
    store = std::make_unique<AddressListStore>(dataDir->path().toStdString() + "/",
                                               ListStoreOptions{0, std::chrono::milliseconds(5000)});
    desktop.messages.clear();
    launcher.commandLines.clear();
    options = ScanOptions{};
    resolver.local = "10.1.2.3";
    main = std::make_unique<FormMain>(desktop, probe, resolver, shared, *store);
    scanner = std::make_unique<FormIPScan>(desktop, shared, options, *store, launcher,
                                           dataDir->path().toStdString() + "/", QuietLookups());
    ConnectWindows(*main, *scanner, resolver);
    main->Load("");
    main->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    QTRY_VERIFY(!Field("TextIP")->text().isEmpty());  // loaded at the first activation
  }
  void cleanup() {
    scanner.reset();
    main.reset();
  }

  // The engine describes the failure; the window's box ends in " (detail)", as its
  // failure boxes do.
  void aWorkerThatCannotStartIsToldInTheWindowsFailureBox() {
    launcher.failure = "Cannot start the scan worker /x/Brolvek432.exe: No such file or directory";
    Field("TextIP")->setText("10.1.2.7");
    Field("TextIP2")->setText("10.1.2.7");
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    launcher.failure.clear();
    QCOMPARE(desktop.messages,
             QStringList{"Cannot start the scan worker /x/Brolvek432.exe: No such file or directory ()"});
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandStop"), Qt::LeftButton);
  }

  void loadProposesTheLocalRangeAndHooksReports() {
    QCOMPARE(Field("TextIP")->text(), QString("10.1.2.0"));
    QCOMPARE(Field("TextIP2")->text(), QString("10.1.2.255"));

    // A scan of one address: the worker's command line names the window's report socket,
    // and a report sent there, as the worker sends it, shows in the grid.
    Field("TextIP")->setText("10.1.2.7");
    Field("TextIP2")->setText("10.1.2.7");
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    QCOMPARE(launcher.commandLines.size(), std::size_t{1});
    const Result<WorkerCommand> command = ParseWorkerCommand(launcher.commandLines[0]);
    QVERIFY(command);
    QCOMPARE(command->Slots[0].Address, std::string("10.1.2.7"));
    const Status sent = SendWorkerReport(command->Handle, "0,7,64,host-a,00-11-22-33-44-55");
    QVERIFY2(sent.ok(), sent.error().c_str());
    auto* grid = scanner->findChild<ScanGrid*>();
    QTRY_COMPARE(grid->Counters()[0], QString("1"));
    QCOMPARE(grid->Rows_()[0].cells[2], QString("7 ms"));
    QCOMPARE(grid->Rows_()[0].cells[3], QString("host-a"));

    // The scan completes by itself (Timer1), and its result is what the export writes.
    QTRY_VERIFY_WITH_TIMEOUT(scanner->findChild<QPushButton*>("CommandPing")->isEnabled(), 10000);
    const QString path = dataDir->filePath("scan.txt");
    desktop.saveAnswer = path;
    Trigger("mnuExpScan2ExcelTxt");
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(),
             QByteArray("No,IP,Ping,Host Name,MAC Address,TTL\n1,10.1.2.7,7,host-a,00-11-22-33-44-55,64\n"));
  }

  void macCellToolTipNamesTheVendor() {
    std::vector<std::string> asked;
    scanner->SetVendorSource([&asked](const std::string& mac) {
      asked.push_back(mac);
      return mac == "00-11-22-33-44-55" ? std::string("Fake Vendor, Inc") : std::string();
    });
    Field("TextIP")->setText("10.1.2.7");
    Field("TextIP2")->setText("10.1.2.9");
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    QCOMPARE(launcher.commandLines.size(), std::size_t{3});
    const Result<WorkerCommand> command = ParseWorkerCommand(launcher.commandLines[0]);
    QVERIFY(command);
    for (const char* report : {"0,7,64,host-a,00-11-22-33-44-55", "1,Dead", "2,3,64,host-c,00-AA-BB-CC-DD-EE"}) {
      const Status sent = SendWorkerReport(command->Handle, report);
      QVERIFY2(sent.ok(), sent.error().c_str());
    }
    auto* grid = scanner->findChild<ScanGrid*>();
    QTRY_COMPARE(grid->Counters()[0], QString("2"));

    // The six columns keep their places and widths; the MAC cell shows the MAC alone.
    const int widths[ScanGrid::Columns] = {44, 100, 54, 314, 112, 30};
    const int lefts[ScanGrid::Columns] = {2, 48, 150, 206, 522, 636};
    for (int c = 0; c < ScanGrid::Columns; ++c) {
      QCOMPARE(grid->CellRect(0, c).width(), widths[c]);
      QCOMPARE(grid->CellRect(0, c).left(), lefts[c]);
    }
    // Rows step 16 px and are 13 px high, under a 17-px header: 26 rows at the design size.
    QCOMPARE(grid->CellRect(1, 0).top() - grid->CellRect(0, 0).top(), 16);
    QCOMPARE(grid->CellRect(0, 0).height(), 13);
    QCOMPARE(grid->viewport()->mapTo(grid, grid->CellRect(0, 0).topLeft()).y(), 17);
    QCOMPARE(int(grid->Rows_().size()), 26);
    QCOMPARE(grid->Rows_()[0].cells[4], QString("00-11-22-33-44-55"));

    const auto tipAt = [grid](int row, int column) {
      return grid->ToolTipAt(grid->CellRect(row, column).center());
    };
    QCOMPARE(tipAt(0, 4), QString("Fake Vendor, Inc"));
    QCOMPARE(tipAt(0, 3), QString());  // other columns have none
    QCOMPARE(tipAt(1, 2), QString("no reply"));  // a row without a reply says why
    QCOMPARE(tipAt(1, 0), QString("no reply"));
    QCOMPARE(tipAt(1, 4), QString());  // no MAC: the source is not asked
    QCOMPARE(tipAt(2, 4), QString());  // a MAC of no known vendor
    QCOMPARE(tipAt(5, 4), QString());  // beyond the rows
    QCOMPARE(asked, (std::vector<std::string>{"00-11-22-33-44-55", "00-AA-BB-CC-DD-EE"}));

    // Hovering shows it as the tool tip.
    const QPoint at = grid->CellRect(0, 4).center();
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), QString("Fake Vendor, Inc"));
    const QPoint off = grid->CellRect(1, 4).center();
    QHelpEvent none(QEvent::ToolTip, off, grid->viewport()->mapToGlobal(off));
    QApplication::sendEvent(grid->viewport(), &none);
    QTRY_COMPARE(QToolTip::text(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(scanner->findChild<QPushButton*>("CommandPing")->isEnabled(), 10000);
  }

  void tabsSwitchBothWays() {
    main->move(100, 80);
    QWidget* picture1 = main->findChild<QWidget*>("Picture1");
    QTest::mouseClick(picture1, Qt::LeftButton, {}, QPoint(200, 10));  // x 3000 twips: not yet
    QVERIFY(!scanner->isVisible());
    QTest::mouseClick(picture1, Qt::LeftButton, {}, QPoint(250, 10));
    QVERIFY(scanner->isVisible());
    QVERIFY(!main->isVisible());
    QCOMPARE(scanner->pos(), main->pos());
    QCOMPARE(scanner->size(), main->size());
    // The user moves and widens the scanner: the main window comes back in its place and
    // at its size, and stays there (coming back is an activation, which moves nothing).
    scanner->setGeometry(QRect(QPoint(140, 60), QSize(1000, 650)));
    QTRY_COMPARE(scanner->size(), QSize(1000, 650));
    const QPoint left = scanner->pos();
    QWidget* picture2 = scanner->findChild<QWidget*>("Picture2");
    QTest::mouseClick(picture2, Qt::LeftButton, {}, QPoint(100, 10));
    QVERIFY(main->isVisible());
    QVERIFY(!scanner->isVisible());
    QTest::qWait(300);
    QCOMPARE(main->pos(), left);
    QCOMPARE(main->size(), QSize(1000, 650));
    QVERIFY(FormIPScan::IsMainTabPress(2899, 289));
    QVERIFY(!FormIPScan::IsMainTabPress(2900, 0));
    QVERIFY(!FormIPScan::IsMainTabPress(0, 290));
  }

  // Both tab strips are tab bars with the design's tabs, which take no focus; a press goes
  // to the picture under them, whose press area decides: a press on a tab outside that
  // area switches nothing, and the strip keeps showing its own window's tab.
  void tabStripsLeavePressesToTheDesignsArea() {
    auto* mainTabs = main->findChild<QTabBar*>("TabStrip");
    QVERIFY(mainTabs);
    QCOMPARE(mainTabs->count(), 2);
    QCOMPARE(mainTabs->tabText(0), QString("Ping"));
    QCOMPARE(mainTabs->tabText(1), QString("IP Scanner"));
    QCOMPARE(mainTabs->currentIndex(), 0);
    QCOMPARE(mainTabs->geometry(), QRect(0, 0, 398, 24));
    QCOMPARE(mainTabs->tabRect(0), QRect(0, 0, 200, 24));
    QCOMPARE(mainTabs->tabRect(1), QRect(200, 0, 198, 24));
    QCOMPARE(mainTabs->focusPolicy(), Qt::NoFocus);
    auto* scannerTabs = scanner->findChild<QTabBar*>("TabStrip");
    QVERIFY(scannerTabs);
    QCOMPARE(scannerTabs->currentIndex(), 1);
    QCOMPARE(scannerTabs->tabRect(1), QRect(200, 0, 198, 24));
    QCOMPARE(scannerTabs->focusPolicy(), Qt::NoFocus);

    // Pressed through the window, as a user does: the event finds its widget itself.
    QWidget* picture1 = main->findChild<QWidget*>("Picture1");
    auto pressMain = [&](QPoint at) {
      QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, picture1->mapTo(main.get(), at));
    };
    pressMain(QPoint(390, 10));  // on the tab, x 5850 twips
    pressMain(QPoint(250, 21));  // on the tab, y 315 twips
    QVERIFY(main->isVisible());
    QVERIFY(!scanner->isVisible());
    pressMain(QPoint(250, 10));
    QVERIFY(scanner->isVisible());
    QVERIFY(!main->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(scanner.get()));
    QCOMPARE(mainTabs->currentIndex(), 0);

    QWidget* picture2 = scanner->findChild<QWidget*>("Picture2");
    auto pressScanner = [&](QPoint at) {
      QTest::mouseClick(scanner->windowHandle(), Qt::LeftButton, {}, picture2->mapTo(scanner.get(), at));
    };
    pressScanner(QPoint(196, 10));  // on the Ping tab, x 2940 twips
    QVERIFY(scanner->isVisible());
    pressScanner(QPoint(100, 10));
    QVERIFY(main->isVisible());
    QVERIFY(!scanner->isVisible());
    QCOMPARE(scannerTabs->currentIndex(), 1);
    QCOMPARE(mainTabs->currentIndex(), 0);
  }

  void optionsShowAndTakeSpeedAndThreadRate() {
    struct Case { QString speed, thread; int delay, rate; };
    const Case cases[] = {{"100", "500", 0, 500}, {"0", "350", 100, 350}, {"250", "-7", 0, 0},
                          {"-40", "99999", 100, 1000}, {"12.5", "abc", 88, 0}};
    for (const auto& c : cases) {
      QString shownSpeed, shownThread;
      QTimer::singleShot(0, scanner.get(), [&] {
        auto* dialog = Visible<FrmOptions>("frmOptions");
        QVERIFY(dialog);
        shownSpeed = dialog->SpeedField()->text();
        shownThread = dialog->ThreadField()->text();
        dialog->SpeedField()->setText(c.speed);
        dialog->ThreadField()->setText(c.thread);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
      });
      int before = options.ScanDelay;
      int beforeRate = options.ThreadRate;
      Trigger("mnuOptions");
      QCOMPARE(shownSpeed, QString::number(100 - before));
      QCOMPARE(shownThread, QString::number(beforeRate));
      QCOMPARE(options.ScanDelay, c.delay);
      QCOMPARE(options.ThreadRate, c.rate);
    }
    QTimer::singleShot(0, scanner.get(), [] {
      auto* dialog = Visible<FrmOptions>("frmOptions");
      dialog->SpeedField()->setText("1");
      QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    int before = options.ScanDelay;
    Trigger("mnuOptions");
    QCOMPARE(options.ScanDelay, before);
  }

  void fastSweepIsOffUntilTickedAndCancelForgetsIt() {
    struct Step { bool tick; const char* button; bool shown, after; };
    // In order: off at first; Cancel drops a tick; OK keeps it; then it shows ticked.
    const Step steps[] = {{true, "cmdCancel", false, false},
                          {true, "cmdOK", false, true},
                          {false, "cmdOK", true, true},
                          {true, "cmdOK", true, false}};
    QVERIFY(!options.FastSweep);
    for (const Step& step : steps) {
      bool shown = !step.shown;
      QTimer::singleShot(0, scanner.get(), [&] {
        auto* dialog = Visible<FrmOptions>("frmOptions");
        QVERIFY(dialog);
        auto* box = dialog->findChild<QCheckBox*>("chkFastSweep");
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Fast sweep"));
        shown = box->isChecked();
        if (step.tick) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QTest::mouseClick(dialog->findChild<QPushButton*>(step.button), Qt::LeftButton);
      });
      Trigger("mnuOptions");
      QCOMPARE(shown, step.shown);
      QCOMPARE(options.FastSweep, step.after);
    }
    options.FastSweep = false;
  }

  // "Find hosts that ignore ping" is the sweep's: usable only with Fast sweep ticked, off
  // at first, and ticked on its own it asks for both ARP and TCP.
  void findAllGoesWithTheFastSweep() {
    QVERIFY(!options.SweepArp && !options.SweepTcp);
    struct Step { bool tickSweep, tickFindAll; bool enabledBefore, sweepAfter, findAllAfter; };
    const Step steps[] = {{false, false, false, false, false},   // disabled without the sweep
                          {true, true, false, true, true},       // the sweep enables it
                          {false, false, true, true, true},      // shown as left
                          {true, false, true, false, false}};    // no sweep: no second look
    for (const Step& step : steps) {
      bool enabledBefore = !step.enabledBefore;
      QTimer::singleShot(0, scanner.get(), [&] {
        auto* dialog = Visible<FrmOptions>("frmOptions");
        QVERIFY(dialog);
        auto* sweep = dialog->findChild<QCheckBox*>("chkFastSweep");
        auto* findAll = dialog->findChild<QCheckBox*>("chkFindAll");
        QVERIFY(sweep && findAll);
        QCOMPARE(findAll->text(), QString("Find hosts that ignore ping"));
        enabledBefore = findAll->isEnabled();
        // By keys, as a user without a mouse would: focus, then Space.
        if (step.tickSweep) {
          sweep->setFocus();
          QTest::keyClick(sweep, Qt::Key_Space);
        }
        if (step.tickFindAll) {
          findAll->setFocus();
          QTest::keyClick(findAll, Qt::Key_Space);
        }
        // The whole text shows.
        QVERIFY(findAll->sizeHint().width() <= findAll->width());
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
      });
      Trigger("mnuOptions");
      QCOMPARE(enabledBefore, step.enabledBefore);
      QCOMPARE(options.FastSweep, step.sweepAfter);
      QCOMPARE(options.SweepArp, step.findAllAfter);
      QCOMPARE(options.SweepTcp, step.findAllAfter);
    }
  }

  void invalidRangeEndsAreRejected() {
    const std::pair<QString, QString> cases[] = {
        {" router ", "router  is an invalid IP address  "},
        {"10.0.1", "10.0.1  is an invalid IP address  "},
        {"10.0.0.300", "10.0.0.300  is an invalid IP address  "}};
    for (const auto& [first, message] : cases) {
      desktop.messages.clear();
      Field("TextIP")->setText(first);
      Field("TextIP2")->setText("10.0.0.9");
      QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
      QCOMPARE(desktop.messages, QStringList{message});
    }
    desktop.messages.clear();
    Field("TextIP")->setText("10.0.0.1");
    Field("TextIP2")->setText("host");
    QTest::keyClick(Field("TextIP2"), Qt::Key_Return);  // Enter in the last field starts
    QCOMPARE(desktop.messages, QStringList{"host  is an invalid IP address  "});
    QVERIFY(launcher.commandLines.empty());
    QCOMPARE(scanner->findChild<QListWidget*>("List1")->count(), 0);  // nothing recorded
  }

  void rangeFieldsEnterAndEqual() {
    Field("TextIP")->setText(" 10.0.0.1 ");
    Field("TextIP2")->setText("   ");
    QTest::keyClick(Field("TextIP"), Qt::Key_Return);  // moves on; the empty field takes the first
    QCOMPARE(Field("TextIP2")->text(), QString("10.0.0.1"));
    QCOMPARE(scanner->LastFocusedField(), QString("TextIP2"));
    Field("TextIP")->setText("10.0.0.5");
    QTest::mouseClick(scanner->findChild<QPushButton*>("Command8"), Qt::LeftButton);
    QCOMPARE(Field("TextIP2")->text(), QString("10.0.0.5"));
  }

  void addGroupWithTwoEntersPickCopyAndPaste() {
    QTimer::singleShot(0, scanner.get(), [] {
      QWidget* dialog = Visible<QWidget>("FormAddIPG");
      QVERIFY(dialog);
      auto* first = dialog->findChild<QLineEdit*>("TextIP");
      first->setText("10.0.0.1");
      QTest::keyClick(first, Qt::Key_Return);
      QTest::keyClick(dialog->findChild<QLineEdit*>("TextIP2"), Qt::Key_Return);
    });
    Trigger("mnuAddIP");
    auto* list = scanner->findChild<QListWidget*>("List1");
    QCOMPARE(list->count(), 1);
    QString entry = "10.0.0.1" + QString(40, ' ') + "10.0.0.1";
    QCOMPARE(list->item(0)->text(), QString("10.0.0.1 - 10.0.0.1"));  // the file holds `entry`

    Field("TextIP")->clear();
    list->setCurrentRow(0);
    emit list->itemClicked(list->item(0));
    QCOMPARE(Field("TextIP")->text(), QString("10.0.0.1"));
    QCOMPARE(Field("TextIP2")->text(), QString("10.0.0.1"));

    Trigger("mnuCopyIP");
    QCOMPARE(desktop.clipboard, "\r\n" + entry);

    scanner->show();
    Field("TextIP2")->setFocus();
    QTRY_COMPARE(scanner->LastFocusedField(), QString("TextIP2"));
    desktop.clipboard = "10.9.9.9";
    Trigger("mnuPaste");  // only into the first field, and only when it was used last
    QCOMPARE(Field("TextIP")->text(), QString("10.0.0.1"));
    Field("TextIP")->setFocus();
    QTRY_COMPARE(scanner->LastFocusedField(), QString("TextIP"));
    Trigger("mnuPaste");
    QCOMPARE(Field("TextIP")->text(), QString("10.9.9.9"));

    list->setCurrentRow(0);
    Trigger("mnuDelIP");
    QCOMPARE(list->count(), 0);
    QCOMPARE(Field("TextIP")->text(), QString("10.9.9.9"));  // the fields stay as they were
  }

  void exportsBeforeACompletedScan() {
    desktop.saveDialogs.clear();
    Trigger("mnuExpScan2ExcelTxt");  // no rows: the message, no file, no dialog
    QCOMPARE(desktop.messages, QStringList{"No Password Record to Print. "});
    QVERIFY(desktop.saveDialogs.isEmpty());

    QString path = dataDir->filePath("scan.xlsx");
    desktop.saveAnswer = path;
    desktop.opened.clear();
    Trigger("mnuExpScan2Excel");  // no rows: a sheet with only the date in B1
    QCOMPARE(desktop.saveDialogs.size(), 1);
    QCOMPARE(desktop.saveDialogs[0][0], QString("Export IP Scan Result to Excel"));
    QVERIFY(desktop.saveDialogs[0][2].startsWith(QDir::homePath() + "/Korvane_Scan_"));
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(desktop.opened, QStringList{path});

    // Written, but nothing opens it: the user learns where it is.
    desktop.messages.clear();
    desktop.openFailure = "xdg-open is not installed";
    Trigger("mnuExpScan2Excel");
    desktop.openFailure.clear();
    QCOMPARE(desktop.messages, QStringList{QString::fromStdString(OpenFileFailure(path, "xdg-open is not installed"))});
    QVERIFY(desktop.messages[0].contains("\n" + path));

    desktop.messages.clear();
    desktop.saveAnswer = dataDir->filePath("no/such/folder/scan.xlsx");
    Trigger("mnuExpScan2Excel");
    QCOMPARE(desktop.messages, QStringList{"Export Fail.   "});

    // A full disk: the failure message, and the earlier file stays byte for byte.
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    desktop.messages.clear();
    desktop.opened.clear();
    desktop.saveAnswer = path;
    {
      testing::FileSizeLimit full(64);
      Trigger("mnuExpScan2Excel");
    }
    QCOMPARE(desktop.messages, QStringList{"Export Fail.   "});
    QVERIFY(desktop.opened.isEmpty());
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), before);
    QCOMPARE(QDir(dataDir->path()).entryList({"scan.xlsx.*"}, QDir::Files | QDir::Hidden), QStringList{});
  }

  // Ctrl+C and Ctrl+V pressed in the fields run the Edit menu's Copy and Paste, not the
  // fields' own: Copy takes the whole field when nothing is selected, Paste replaces the
  // first field and pastes nothing into the second.
  void editKeysInTheFieldsRunTheMenuCommands() {
    QVERIFY(testing::ShowActive(*scanner));
    QApplication::clipboard()->setText("NATIVE");  // what a field's own paste would insert
    QLineEdit* first = Field("TextIP");
    QLineEdit* second = Field("TextIP2");
    first->setText("10.0.0.1");
    second->setText("10.0.0.254");
    second->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), second);

    struct Case {
      const char* what;
      QLineEdit* field;
      int selectFrom, selectLength;  // -1: the caret after the third character, nothing selected
      Qt::Key key;
      QString firstAfter, secondAfter, clipboardAfter;
    };
    const Case cases[] = {
        {"Ctrl+C, nothing selected", second, -1, 0, Qt::Key_C, "10.0.0.1", "10.0.0.254", "10.0.0.254"},
        {"Ctrl+C, part selected", second, 7, 3, Qt::Key_C, "10.0.0.1", "10.0.0.254", "254"},
        {"Ctrl+V in the second field", second, -1, 0, Qt::Key_V, "10.0.0.1", "10.0.0.254", "10.9.9.9"},
        {"Ctrl+V in the first field", first, -1, 0, Qt::Key_V, "10.9.9.9", "10.0.0.254", "10.9.9.9"},
        {"Ctrl+C, the whole first field", first, -1, 0, Qt::Key_C, "10.9.9.9", "10.0.0.254", "10.9.9.9"},
    };
    for (const Case& c : cases) {
      c.field->setFocus();
      QTRY_COMPARE(QApplication::focusWidget(), c.field);
      if (c.selectFrom < 0) c.field->setCursorPosition(3);
      else c.field->setSelection(c.selectFrom, c.selectLength);
      desktop.clipboard = c.key == Qt::Key_V ? "10.9.9.9" : "before";
      QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
      QVERIFY2(first->text() == c.firstAfter, c.what);
      QVERIFY2(second->text() == c.secondAfter, c.what);
      QVERIFY2(desktop.clipboard == c.clipboardAfter, c.what);
    }
  }

  // The wheel over the grid scrolls it as the wheel over its scroll bar does.
  void wheelOverTheGridScrollsIt() {
    Field("TextIP")->setText("10.1.2.1");
    Field("TextIP2")->setText("10.1.2.60");
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    QVERIFY(!launcher.commandLines.empty());
    const Result<WorkerCommand> command = ParseWorkerCommand(launcher.commandLines[0]);
    QVERIFY(command);
    for (int row = 0; row < 60; ++row) {
      const Status sent = SendWorkerReport(command->Handle, std::to_string(row) + ",Dead");
      QVERIFY2(sent.ok(), sent.error().c_str());
      if (row % 4 == 3) QTest::qWait(1);  // the receiver reads on this thread
    }
    QTRY_VERIFY_WITH_TIMEOUT(scanner->findChild<QPushButton*>("CommandPing")->isEnabled(), 10000);
    auto* bar = scanner->findChild<QScrollBar*>("VScroll1");
    auto* grid = scanner->findChild<ScanGrid*>();
    QCOMPARE(bar->maximum(), 59);
    QCOMPARE(bar->value(), 59);

    QVERIFY(TurnWheel(bar, 120));  // what the bar itself does with a notch up
    const int byBar = bar->value();
    QVERIFY(byBar < 59);
    bar->setValue(59);
    QVERIFY(TurnWheel(grid, 120));
    QCOMPARE(bar->value(), byBar);
    QCOMPARE(grid->Rows_()[25].cells[0], QString("%1.").arg(byBar + 1));
    QCOMPARE(grid->Rows_()[0].cells[0], QString("%1.").arg(byBar - 24));
    QVERIFY(TurnWheel(grid, -120));
    QCOMPARE(bar->value(), 59);
    QVERIFY(!TurnWheel(grid, -120));  // at the end: nothing moves
    QCOMPARE(bar->value(), 59);
    // The scan is over: turning the wheel redraws the rows and leaves the status as it was.
    auto* text2 = scanner->findChild<QLabel*>("Text2");
    const QString status = text2->text();
    QVERIFY(!status.isEmpty() && status != QString::fromUtf8(CompletionMark.data(), int(CompletionMark.size())));
    for (int turn : {120, 120, -120}) TurnWheel(grid, turn);
    QCOMPARE(text2->text(), status);
  }

  // The grid's columns, the range fields and the group list hold their widest texts at
  // the fonts really used; the row texts are made as the grid makes them.
  void everyScannerTextFitsItsPlace() {
    auto* grid = scanner->findChild<ScanGrid*>();
    const QFontMetrics cell = testing::MetricsOf(grid);
    QFont boldFont = grid->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const int lastRow = 32767;  // a scan holds at most 32768 addresses
    const std::vector<GridRow> rows = {
        RowView(lastRow, {"255.255.255.255", "9999", "", "00-00-00-00-00-00", "255"}),
        RowView(lastRow, {"255.255.255.255", "Dead", "", "", ""}),
        RowView(lastRow, {"255.255.255.255", "", "", "", ""}),
        RowView(lastRow, {"255.255.255.255", std::string(LostPingTime), "", "", ""}),
        RowView(lastRow, {"192.168.103.255", "123", "", "", ""})};
    QCOMPARE(rows[0].No, std::string("32768."));
    QCOMPARE(rows[0].Ping, std::string("9999 ms"));
    QCOMPARE(rows[2].Ping, std::string("Ping ..."));
    const char* headers[ScanGrid::Columns] = {"No.", " IP", "Ping", "Host Name", "MAC Address", "TTL"};
    for (int column = 0; column < ScanGrid::Columns; ++column) {
      const int room = ScanGrid::CellTextWidth(column);
      QVERIFY2(bold.horizontalAdvance(headers[column]) <= room, headers[column]);
      for (const GridRow& row : rows) {
        const std::string texts[ScanGrid::Columns] = {row.No, row.Address, row.Ping, row.Host, row.Mac, row.Ttl};
        const QString text = QString::fromStdString(texts[column]);
        QVERIFY2(cell.horizontalAdvance(text) <= room,
                 qPrintable(QString("\"%1\" needs %2 px, column %3 has %4")
                                .arg(text).arg(cell.horizontalAdvance(text)).arg(column).arg(room)));
      }
    }
    // The counters over the grid: five digits each in the bold header font.
    QVERIFY(bold.horizontalAdvance("32768") <= 150 / 3);

    for (const char* name : {"TextIP", "TextIP2"})
      for (const char* address : {"192.168.103.255", "255.255.255.255"}) {
        const int advance = testing::MetricsOf(Field(name)).horizontalAdvance(address);
        QVERIFY2(advance <= testing::TextRoom(Field(name)),
                 qPrintable(QString("%1: %2 needs %3 px, has %4").arg(name, address).arg(advance)
                                .arg(testing::TextRoom(Field(name)))));
      }

    // The captions, with room to their borders.
    for (const char* name : {"Command3", "Command4", "CommandPing", "CommandStop", "Command7"}) {
      auto* button = scanner->findChild<QPushButton*>(name);
      const int advance = testing::MetricsOf(button).horizontalAdvance(button->text());
      QVERIFY2(advance <= testing::TextRoom(button) - 2 * 3,
               qPrintable(QString("%1 needs %2 px, has %3").arg(button->text()).arg(advance).arg(testing::TextRoom(button))));
    }

    // A group wider than the list wraps after its " - ": each of its two lines fits.
    scanner->show();
    QVERIFY(QTest::qWaitForWindowExposed(scanner.get()));
    auto* list = scanner->findChild<QListWidget*>("List1");
    const QFontMetrics listMetrics = testing::MetricsOf(list);
    const int room = testing::TextRoom(list);
    for (const auto& [first, last] : {std::pair{"10.77.1.1", "10.77.1.5"},
                                      std::pair{"192.168.103.0", "192.168.103.255"},
                                      std::pair{"255.255.255.255", "255.255.255.255"}}) {
      const QString shown = QString::fromStdString(GroupDisplayText(GroupEntryText(first, last)));
      const bool oneLine = listMetrics.horizontalAdvance(shown) <= room;
      QVERIFY2(oneLine || (listMetrics.horizontalAdvance(QString(first) + " -") <= room &&
                           listMetrics.horizontalAdvance(last) <= room),
               qPrintable(QString("%1: %2 px, %3 px, has %4").arg(shown)
                              .arg(listMetrics.horizontalAdvance(QString(first) + " -"))
                              .arg(listMetrics.horizontalAdvance(last)).arg(room)));
    }
    QVERIFY(list->wordWrap());
  }

  // The group list shows "first - last"; picking, copying, starting and deleting work on
  // the entry as the list file holds it, and the file keeps its bytes.
  void groupsShowFirstDashLastAndCommandsUseTheStoredEntry() {
    const std::string gap(40, ' ');
    const std::string five = "10.77.1.1" + gap + "10.77.1.5";
    const std::string twenty = "10.77.1.1" + gap + "10.77.1.20";
    const std::string most = "10.77.1.1" + gap + "10.77.1.254";
    const QByteArray content =
        QByteArray::fromStdString("=" + most + "\r\n10.0.0.9\r\n=" + five + "\r\n=" + twenty + "\r\n \r\n");
    const QString path = dataDir->filePath("MiravoIPsList.txt");
    auto fileBytes = [&path] {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    };
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(content), content.size());
    }
    scanner->Load(resolver.local);  // the window's load reads the groups
    auto* list = scanner->findChild<QListWidget*>("List1");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
    shown.sort();
    QCOMPARE(shown, (QStringList{"10.77.1.1 - 10.77.1.20", "10.77.1.1 - 10.77.1.254", "10.77.1.1 - 10.77.1.5"}));
    auto itemShowing = [list](const QString& text) {
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return list->item(i);
      return static_cast<QListWidgetItem*>(nullptr);
    };

    // Pick: the two fields take the stored entry's addresses.
    QListWidgetItem* item = itemShowing("10.77.1.1 - 10.77.1.20");
    list->setCurrentItem(item);
    emit list->itemClicked(item);
    QCOMPARE(Field("TextIP")->text(), QString("10.77.1.1"));
    QCOMPARE(Field("TextIP2")->text(), QString("10.77.1.20"));

    // Copy of the list and of the selected group: the stored entries, 40 spaces and all.
    const std::map<QString, std::string> entryShownAs = {
        {"10.77.1.1 - 10.77.1.5", five}, {"10.77.1.1 - 10.77.1.20", twenty}, {"10.77.1.1 - 10.77.1.254", most}};
    Trigger("mnuCopyIP");
    QString copied;
    for (int i = 0; i < list->count(); ++i)
      copied += "\r\n" + QString::fromStdString(entryShownAs.at(list->item(i)->text()));
    QCOMPARE(desktop.clipboard, copied);
    scanner->show();
    list->setFocus();
    QTRY_COMPARE(scanner->LastFocusedField(), QString("List1"));
    Trigger("mnuCopy");
    QCOMPARE(desktop.clipboard, QString::fromStdString(twenty));

    // Start from the picked group: its range is scanned, and it is already listed, so the
    // file stays byte for byte.
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandStop"), Qt::LeftButton);
    QVERIFY(!launcher.commandLines.empty());
    const Result<WorkerCommand> firstWorker = ParseWorkerCommand(launcher.commandLines.front());
    const Result<WorkerCommand> lastWorker = ParseWorkerCommand(launcher.commandLines.back());
    QVERIFY(firstWorker && lastWorker);
    QCOMPARE(firstWorker->Slots[0].Address, std::string("10.77.1.1"));
    QCOMPARE(lastWorker->Slots[0].Address, std::string("10.77.1.20"));
    QCOMPARE(fileBytes(), content);
    QCOMPARE(list->count(), 3);

    // Delete the group shown as "... - 10.77.1.5": exactly its line leaves the file.
    item = itemShowing("10.77.1.1 - 10.77.1.5");
    QVERIFY(item);
    list->setCurrentItem(item);
    Trigger("mnuDelIP");
    const QByteArray expected = QByteArray::fromStdString("=" + most + "\r\n10.0.0.9\r\n=" + twenty + "\r\n \r\n");
    QCOMPARE(fileBytes(), expected);
    QVERIFY(!itemShowing("10.77.1.1 - 10.77.1.5"));
    QVERIFY(itemShowing("10.77.1.1 - 10.77.1.20") && itemShowing("10.77.1.1 - 10.77.1.254"));
  }

  void copyTakesTheSelectionOrTheWholeField() {
    scanner->show();
    Field("TextIP2")->setText("10.0.0.254");
    Field("TextIP2")->setFocus();
    QTRY_COMPARE(scanner->LastFocusedField(), QString("TextIP2"));
    Trigger("mnuCopy");
    QCOMPARE(desktop.clipboard, QString("10.0.0.254"));
    Field("TextIP2")->setSelection(7, 3);
    Trigger("mnuCopy");
    QCOMPARE(desktop.clipboard, QString("254"));
  }

  // Starts a scan of first..last and answers row r with `report(r)` (empty: no report);
  // returns the handle the workers report to.
  std::uint32_t ScanAndAnswer(const char* first, const char* last, int rows,
                              const std::function<std::string(int row)>& report) {
    Field("TextIP")->setText(first);
    Field("TextIP2")->setText(last);
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandPing"), Qt::LeftButton);
    if (launcher.commandLines.empty()) return 0;
    const Result<WorkerCommand> command = ParseWorkerCommand(launcher.commandLines[0]);
    if (!command) return 0;
    for (int row = 0; row < rows; ++row) {
      const std::string text = report(row);
      if (text.empty()) continue;
      const Status sent = SendWorkerReport(command->Handle, std::to_string(row) + "," + text);
      if (!sent) return 0;
      if (row % 4 == 3) QTest::qWait(1);  // the receiver reads on this thread
    }
    return command->Handle;
  }
  bool Finished() {
    return QTest::qWaitFor([this] { return scanner->findChild<QPushButton*>("CommandPing")->isEnabled(); }, 10000);
  }
  ScanGrid* Grid() { return scanner->findChild<ScanGrid*>(); }
  void ClickRow(int gridRow, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Grid()->viewport(), button, modifiers, Grid()->CellRect(gridRow, 1).center());
  }
  QStringList SelectedAddresses() {
    QStringList out;
    for (const GridRowView& row : Grid()->Rows_())
      if (row.selected) out << row.cells[1];
    return out;
  }

  // Larger windows give the grid the room (wider Host Name, more rows) while every text
  // keeps fitting and the range row keeps its place; smaller than the design it does not go.
  // Also run at QT_SCALE_FACTOR 1.5 (a ctest entry of its own).
  void windowGrowsAndNothingClips() {
    QVERIFY(testing::ShowActive(*scanner));
    QVERIFY(scanner->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!(scanner->windowFlags() & Qt::MSWindowsFixedSizeDialogHint));
    const QSize design = scanner->size();
    QCOMPARE(scanner->centralWidget()->size(), QSize(TabbedWindowWidth, TabbedWindowHeight));
    auto* grid = Grid();
    auto* bar = scanner->findChild<QScrollBar*>("VScroll1");
    auto* text2 = scanner->findChild<QLabel*>("Text2");
    auto* progress = scanner->findChild<QProgressBar*>("ScanProgress");
    const QRect gridAtDesign = grid->geometry();
    QCOMPARE(gridAtDesign, QRect(195, 90, 668, 433));
    QMap<QString, QRect> fixedPlaces;
    for (const char* name : {"TextIP", "TextIP2", "Text9", "Text8", "Command8", "CommandPing", "CommandStop",
                             "Command7", "Command3", "Command4"})
      fixedPlaces[name] = scanner->findChild<QWidget*>(name)->geometry();

    const QString longest[] = {QString::fromUtf8(NoAddressStatus.data(), int(NoAddressStatus.size())),
                               QString::fromStdString(ScanStoppedCaption(86399, 32768)),
                               QString::fromStdString(ScanFinishedCaption(86399)), QString(ProductWebsite)};
    const QString longestProgress = QString::fromStdString(ScanProgressText(32768, 32768, 59 * 60 + 59));
    for (const QSize size : {design, QSize(1366, 738), QSize(1280, 690), QSize(400, 300)}) {
      scanner->resize(size);
      const QSize now = size.expandedTo(design);  // the minimum is the design's layout
      QTRY_COMPARE(scanner->size(), now);
      const QSize extra = now - design;
      const QString at = QString("at %1x%2").arg(now.width()).arg(now.height());
      QCOMPARE(scanner->centralWidget()->size(), QSize(TabbedWindowWidth, TabbedWindowHeight) + extra);
      // The grid takes the room; its scroll bar stays at its right edge.
      QCOMPARE(grid->geometry(), gridAtDesign.adjusted(0, 0, extra.width(), extra.height()));
      QCOMPARE(bar->geometry().left(), grid->geometry().right() + 1);
      QCOMPARE(bar->geometry().bottom(), grid->geometry().bottom() - 1);
      const int rows = std::max(26, grid->RowsThatFit());
      QCOMPARE(int(grid->Rows_().size()), rows);
      QCOMPARE(bar->pageStep(), rows);
      QVERIFY2(rows >= 26 + extra.height() / 16, qPrintable(at));
      QCOMPARE(grid->horizontalHeader()->sectionSize(3), 316 + extra.width());  // Host Name
      QCOMPARE(grid->CellRect(0, 5).right(), grid->viewport()->width() - 3);
      for (auto it = fixedPlaces.begin(); it != fixedPlaces.end(); ++it)
        QVERIFY2(scanner->findChild<QWidget*>(it.key())->geometry() == it.value(), qPrintable(it.key() + " " + at));
      // Every caption whole.
      for (QLabel* label : scanner->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QFontMetrics m = testing::MetricsOf(label);
        QVERIFY2(m.horizontalAdvance(label->text()) <= label->contentsRect().width() &&
                     m.height() <= label->contentsRect().height() + 2,
                 qPrintable(label->objectName() + " " + at));
      }
      for (QPushButton* button : scanner->findChildren<QPushButton*>()) {
        const int advance = testing::MetricsOf(button).horizontalAdvance(button->text());
        QVERIFY2(advance <= testing::TextRoom(button), qPrintable(button->objectName() + " " + at));
      }
      for (const char* name : {"TextIP", "TextIP2"})
        QVERIFY2(testing::MetricsOf(Field(name)).horizontalAdvance("255.255.255.255") <= testing::TextRoom(Field(name)),
                 qPrintable(QString(name) + " " + at));
      // The status line's longest texts, and the progress bar's.
      const QFontMetrics status = testing::MetricsOf(text2);
      for (const QString& text : longest)
        QVERIFY2(status.horizontalAdvance(text) <= text2->contentsRect().width(), qPrintable(text + " " + at));
      progress->show();
      QVERIFY2(testing::MetricsOf(progress).horizontalAdvance(longestProgress) <= progress->contentsRect().width() - 6,
               qPrintable(at));
      QVERIFY2(testing::MetricsOf(progress).height() <= progress->contentsRect().height() + 2, qPrintable(at));
      progress->hide();
      // The short texts a scan shows stand centred left of the progress bar.
      for (const QString& text : {QString("Scanning ..."), QString("32768"), QString("OK")}) {
        const int half = status.horizontalAdvance(text) / 2;
        QVERIFY2(text2->geometry().center().x() + half < progress->geometry().left(), qPrintable(text + " " + at));
      }
      // The header's titles and counters in the widened columns.
      QFont bold = grid->font();
      bold.setBold(true);
      QVERIFY(QFontMetrics(bold).horizontalAdvance("32768") <= 150 / 3);
      for (int c = 0; c < ScanGrid::Columns; ++c)
        QVERIFY(QFontMetrics(bold).horizontalAdvance(grid->model()->headerData(c, Qt::Horizontal).toString()) <=
                grid->ColumnTextWidth(c));
    }
  }

  // Rows fill the taller grid with a scan's rows, and the scroll bar pages by them.
  void tallerGridShowsMoreRowsOfTheScan() {
    QVERIFY(testing::ShowActive(*scanner));
    QVERIFY(ScanAndAnswer("10.1.2.1", "10.1.2.80", 80, [](int) { return std::string("Dead"); }));
    QVERIFY(Finished());
    scanner->resize(scanner->width(), scanner->height() + 160);
    auto* grid = Grid();
    QTRY_COMPARE(int(grid->Rows_().size()), 36);
    auto* bar = scanner->findChild<QScrollBar*>("VScroll1");
    QCOMPARE(bar->pageStep(), 36);
    QCOMPARE(bar->minimum(), 35);
    QCOMPARE(grid->Rows_()[35].cells[0], QString("80."));
    QCOMPARE(grid->Rows_()[0].cells[0], QString("45."));
  }

  // A header click sorts the whole scan (addresses by value); a second click reverses.
  void headerClickSortsTheWholeScan() {
    QVERIFY(testing::ShowActive(*scanner));
    // 10.77.1.1 .. 10.77.1.40: rows 8 and 30 answer, row 9 (10.77.1.10) fastest.
    QVERIFY(ScanAndAnswer("10.77.1.1", "10.77.1.40", 40, [](int row) {
      return row == 9 ? std::string("2,64,h10,") : row == 30 ? std::string("9,64,h31,") : std::string("Dead");
    }));
    QVERIFY(Finished());
    auto* grid = Grid();
    QHeaderView* header = grid->horizontalHeader();
    auto clickHeader = [&](int column) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    clickHeader(2);  // Ping
    QCOMPARE(grid->Rows_()[0].cells[1], QString("10.77.1.10"));
    QCOMPARE(grid->Rows_()[1].cells[1], QString("10.77.1.31"));
    QCOMPARE(grid->Rows_()[0].cells[0], QString("1."));
    QCOMPARE(grid->Rows_()[2].cells[2], QString("Dead"));
    clickHeader(1);  // IP, ascending then descending
    clickHeader(1);
    auto* bar = scanner->findChild<QScrollBar*>("VScroll1");
    bar->setValue(bar->maximum());
    QCOMPARE(grid->Rows_()[25].cells[1], QString("10.77.1.1"));
    QCOMPARE(grid->Rows_()[24].cells[1], QString("10.77.1.2"));
    QCOMPARE(grid->Rows_()[16].cells[1], QString("10.77.1.10"));
    QCOMPARE(grid->Rows_()[17].cells[1], QString("10.77.1.9"));
  }

  // Click, Shift+click, Ctrl+click and Shift+arrows select rows; the selection is kept by
  // address while the grid scrolls; Ctrl+C in the grid copies the rows as tab-separated
  // text, while Ctrl+C in a field still copies the field.
  void rowsAreSelectedAndCopied() {
    QVERIFY(testing::ShowActive(*scanner));
    QVERIFY(ScanAndAnswer("10.1.2.1", "10.1.2.60", 60, [](int row) {
      return row == 3 ? std::string("5,64,host-d,00-11-22-33-44-55") : std::string("Dead");
    }));
    QVERIFY(Finished());
    auto* bar = scanner->findChild<QScrollBar*>("VScroll1");
    bar->setValue(25);  // rows 0..25
    auto* grid = Grid();
    ClickRow(2);
    ClickRow(4, Qt::ShiftModifier);
    ClickRow(8, Qt::ControlModifier);
    QCOMPARE(SelectedAddresses(), (QStringList{"10.1.2.3", "10.1.2.4", "10.1.2.5", "10.1.2.9"}));
    QCOMPARE(QApplication::focusWidget(), grid);
    ClickRow(4, Qt::ControlModifier);  // off again
    QCOMPARE(SelectedAddresses(), (QStringList{"10.1.2.3", "10.1.2.4", "10.1.2.9"}));

    desktop.clipboard = "before";
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(desktop.clipboard, QString("3.\t10.1.2.3\tDead\t\t\t\n"
                                        "4.\t10.1.2.4\t5 ms\thost-d\t00-11-22-33-44-55\t64\n"
                                        "9.\t10.1.2.9\tDead\t\t\t\n"));
    // Scrolled away and back: the same addresses stay selected.
    bar->setValue(59);
    QVERIFY(SelectedAddresses().isEmpty());
    bar->setValue(30);  // rows 5..30
    QCOMPARE(SelectedAddresses(), QStringList{"10.1.2.9"});

    // The keyboard: End goes to the last row (scrolling to it), Shift+Up extends upward.
    ClickRow(0);
    QTest::keyClick(grid, Qt::Key_End);
    QCOMPARE(bar->value(), 59);
    QCOMPARE(SelectedAddresses(), QStringList{"10.1.2.60"});
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(SelectedAddresses(), (QStringList{"10.1.2.58", "10.1.2.59", "10.1.2.60"}));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ShiftModifier);  // from the anchor to the first row
    QCOMPARE(bar->value(), 25);
    QCOMPARE(SelectedAddresses().size(), 26);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(desktop.clipboard.count('\n'), 60);
    QVERIFY(desktop.clipboard.startsWith("1.\t10.1.2.1\tDead"));
    QTest::keyClick(grid, Qt::Key_PageDown);
    QCOMPARE(SelectedAddresses(), QStringList{"10.1.2.27"});
    QCOMPARE(bar->value(), 26);

    // Dragging over rows selects from the pressed one to the one under the mouse.
    QWidget* view = grid->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, grid->CellRect(3, 1).center());
    for (int row : {4, 6}) {
      const QPoint at = grid->CellRect(row, 1).center();
      QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &move);
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, grid->CellRect(6, 1).center());
    QCOMPARE(SelectedAddresses(), (QStringList{"10.1.2.5", "10.1.2.6", "10.1.2.7", "10.1.2.8"}));  // rows 1..26 shown

    // In a field Ctrl+C is the field's copy, as before.
    Field("TextIP")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Field("TextIP"));
    Field("TextIP")->setText("10.0.0.1");
    QTest::keyClick(Field("TextIP"), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(desktop.clipboard, QString("10.0.0.1"));
  }

  // A row's menu: copy its address or MAC, ping it in the main window, scan its /24.
  void rowMenuCopiesPingsAndScansTheSlash24() {
    QVERIFY(testing::ShowActive(*scanner));
    QVERIFY(ScanAndAnswer("10.77.5.1", "10.77.5.3", 3, [](int row) {
      return row == 1 ? std::string("5,64,host-b,00-11-22-33-44-55") : std::string("Dead");
    }));
    QVERIFY(Finished());
    QSignalSpy ping(scanner.get(), &FormIPScan::pingAddressRequested);
    auto* menu = scanner->findChild<QMenu*>("GridMenu");
    QVERIFY(menu);
    auto action = [menu](const char* name) { return menu->findChild<QAction*>(name); };
    ClickRow(1, {}, Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(SelectedAddresses(), QStringList{"10.77.5.2"});
    QVERIFY(action("mnuGridCopyMAC")->isEnabled());
    QCOMPARE(action("mnuGridScan24")->text(), QString("Scan 10.77.5.0 - 10.77.5.255"));
    action("mnuGridCopyIP")->trigger();
    QCOMPARE(desktop.clipboard, QString("10.77.5.2"));
    action("mnuGridCopyMAC")->trigger();
    QCOMPARE(desktop.clipboard, QString("00-11-22-33-44-55"));
    action("mnuGridPing")->trigger();
    QCOMPARE(ping.size(), 1);
    QCOMPARE(ping[0][0].toString(), QString("10.77.5.2"));
    menu->hide();

    ClickRow(0, {}, Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!action("mnuGridCopyMAC")->isEnabled());  // a row without a MAC
    launcher.commandLines.clear();
    action("mnuGridScan24")->trigger();
    menu->hide();
    QCOMPARE(Field("TextIP")->text(), QString("10.77.5.0"));
    QCOMPARE(Field("TextIP2")->text(), QString("10.77.5.255"));
    QVERIFY(!launcher.commandLines.empty());
    const Result<WorkerCommand> first = ParseWorkerCommand(launcher.commandLines.front());
    QVERIFY(first);
    QCOMPARE(first->Slots[0].Address, std::string("10.77.5.0"));
    QVERIFY(!scanner->findChild<QPushButton*>("CommandPing")->isEnabled());
    ClickRow(0, {}, Qt::RightButton);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(!action("mnuGridScan24")->isEnabled());  // not while a scan runs
    menu->hide();
    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandStop"), Qt::LeftButton);
  }

  // Dragged column widths are kept between runs; kept values that make no sense are not used.
  void columnWidthsAreRemembered() {
    QTemporaryDir folder;
    LayoutMemory memory(folder.filePath("layout.ini"));
    scanner->SetLayoutMemory(&memory);
    QVERIFY(testing::ShowActive(*scanner));
    QHeaderView* header = Grid()->horizontalHeader();
    QCOMPARE(header->sectionSize(1), 102);
    // Drag the separator between IP and Ping 20 px to the right.
    const QPoint from(header->sectionViewportPosition(2) - 1, header->height() / 2);
    const QPoint to = from + QPoint(20, 0);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, header->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(header->sectionSize(1), 122);
    QCOMPARE(header->sectionSize(3), 316 - 20);  // Host Name gives the room
    scanner->hide();  // the widths are written as the window goes
    QCOMPARE(memory.Value("FormIPScan/columns"), QByteArray("46,122,56,296,114,32"));

    FormIPScan again(desktop, shared, options, *store, launcher, dataDir->path().toStdString() + "/", QuietLookups());
    again.SetLayoutMemory(&memory);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QHeaderView* kept = again.findChild<ScanGrid*>()->horizontalHeader();
    QCOMPARE(kept->sectionSize(1), 122);
    QCOMPARE(kept->sectionSize(3), 296);
    again.hide();

    for (const char* junk : {"1,2,3", "46,122,56,316,114,x", "46,122,56,316,114,99999", ""}) {
      QVERIFY(memory.SetValue("FormIPScan/columns", junk));
      FormIPScan other(desktop, shared, options, *store, launcher, dataDir->path().toStdString() + "/",
                       QuietLookups());
      other.SetLayoutMemory(&memory);
      QCOMPARE(other.findChild<ScanGrid*>()->horizontalHeader()->sectionSize(1), 102);
    }
  }

  // Tab walks the window in a sensible order; Ctrl+Tab and Alt+1 go to the Ping tab;
  // every control has a name for assistive technology, and the grid's cells read as a table.
  void keyboardAndAssistiveTechnology() {
    QVERIFY(testing::ShowActive(*scanner));
    Field("TextIP")->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Field("TextIP"));
    QStringList order;
    for (int i = 0; i < 10; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"TextIP2", "Command8", "CommandPing", "CommandStop", "Command7", "Picture1", "List1",
                                 "Command3", "Command4", "TextIP"}));

    for (QWidget* w : scanner->findChildren<QWidget*>()) {
      if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(scanner.get()) || w->parent() == Grid() ||
          w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
        continue;
      QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    }
    QCOMPARE(scanner->findChild<QWidget*>("CommandPing")->toolTip(), QString("Start Scan"));  // the design's

    QVERIFY(ScanAndAnswer("10.1.2.7", "10.1.2.8", 2, [](int row) {
      return row == 0 ? std::string("7,64,host-a,00-11-22-33-44-55") : std::string("Dead");
    }));
    QVERIFY(Finished());
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Grid());
    QVERIFY(table);
    QCOMPARE(table->role(), QAccessible::Table);
    QAccessibleTableInterface* cells = table->tableInterface();
    QVERIFY(cells);
    QCOMPARE(cells->columnCount(), 6);
    QCOMPARE(cells->columnDescription(3), QString("Host Name"));
    QCOMPARE(cells->cellAt(0, 1)->text(QAccessible::Name), QString("10.1.2.7"));
    QCOMPARE(cells->cellAt(0, 2)->text(QAccessible::Name), QString("7 ms"));
    QCOMPARE(cells->cellAt(1, 2)->text(QAccessible::Name), QString("Dead"));

    QSignalSpy tab(scanner.get(), &FormIPScan::mainTabPressed);
    Field("TextIP")->setFocus();
    QTest::keyClick(Field("TextIP"), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(tab.size(), 1);
    QTRY_VERIFY(main->isVisible());
    QVERIFY(!scanner->isVisible());
    QVERIFY(testing::ShowActive(*scanner));
    Grid()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Grid());
    QTest::keyClick(Grid(), Qt::Key_1, Qt::AltModifier);
    QCOMPARE(tab.size(), 2);
  }

  // While a scan runs the status line shows its progress and is no link; the progress
  // bar counts; a stopped scan's status is the link; the wheel leaves the status alone.
  void statusIsALinkOnlyWhereItActs() {
    QVERIFY(testing::ShowActive(*scanner));
    auto* text2 = scanner->findChild<QLabel*>("Text2");
    auto* progress = scanner->findChild<QProgressBar*>("ScanProgress");
    QVERIFY(!progress->isVisible());
    QVERIFY(ScanAndAnswer("10.1.2.1", "10.1.2.40", 40, [](int row) { return row < 30 ? std::string("Dead") : ""; }));
    QTRY_COMPARE(text2->text(), QString("10"));
    QVERIFY(progress->isVisible());
    QTRY_VERIFY(progress->text().startsWith("30 / 40"));
    QCOMPARE(text2->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(text2, text2->rect().center());
    QTest::mouseClick(text2, Qt::LeftButton, {}, text2->rect().center());
    QCOMPARE(text2->text(), QString("10"));
    QVERIFY(desktop.urls.isEmpty());

    QTest::mouseClick(scanner->findChild<QPushButton*>("CommandStop"), Qt::LeftButton);
    QCOMPARE(text2->text(), QString(ProductWebsite));
    QCOMPARE(text2->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!progress->isVisible());
    QTest::mouseClick(text2, Qt::LeftButton, {}, text2->rect().center());
    QCOMPARE(desktop.urls, QStringList{ProductWebsite});
    QCOMPARE(text2->palette().color(QPalette::WindowText), FormIPScan::StatusColour(true));
  }

  // The colours the design fixes are drawn with text that reads on them (WCAG AA), under a
  // light and a dark Fusion palette; the rest follows the palette.
  void fixedColoursReadUnderLightAndDarkPalettes() {
    const QPalette original = QApplication::palette();
    const QString originalStyle = QApplication::style()->name();
    QApplication::setStyle("Fusion");
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
    dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    const auto rgb = [](const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); };
    const auto reads = [&](const QColor& text, const QColor& ground, const QString& what) {
      const double ratio = ContrastRatio(rgb(text), rgb(ground));
      return ratio >= TextContrastAA ? QString()
                                     : QString("%1: %2 on %3 is %4").arg(what, text.name(), ground.name()).arg(ratio);
    };
    for (const bool isDark : {false, true}) {
      // The palette a desktop gives the program at its start.
      QApplication::setPalette(isDark ? dark : QApplication::style()->standardPalette());
      scanner = std::make_unique<FormIPScan>(desktop, shared, options, *store, launcher,
                                             dataDir->path().toStdString() + "/", QuietLookups());
      scanner->show();
      QVERIFY(QTest::qWaitForWindowExposed(scanner.get()));
      auto* grid = Grid();
      const QString mode = isDark ? " (dark)" : " (light)";
      QCOMPARE(RelativeLuminance(rgb(grid->HeaderGround())) < 0.1, isDark);  // the palette reached the grid
      QStringList faults;
      faults << reads(grid->HeaderTextColour(), grid->HeaderGround(), "header" + mode);
      for (int i = 0; i < 3; ++i)
        faults << reads(ScanGrid::CounterColour(i), ScanGrid::CounterGround(), QString("counter %1").arg(i) + mode);
      for (RowColour colour : {RowColour::Cleared, RowColour::Pending, RowColour::Dead, RowColour::Alive, RowColour::Lost}) {
        const QColor ground = QColor::fromRgb(static_cast<QRgb>(colour));
        faults << reads(ScanGrid::RowTextColour(ground), ground, "row " + ground.name() + mode);
      }
      faults << reads(grid->SelectedTextColour(), grid->SelectedGround(), "selected row" + mode);
      for (bool hover : {false, true})
        for (const QColor& body : {FormIPScan::StatusGround(), QColor(0xe4, 0xeb, 0xf3)})
          faults << reads(FormIPScan::StatusColour(hover), body, QString("status, hover %1").arg(hover) + mode);
      for (const char* name : {"TextIP", "TextIP2"}) {
        Field(name)->ensurePolished();
        faults << reads(Field(name)->palette().color(QPalette::Text), Field(name)->palette().color(QPalette::Base),
                        QString(name) + mode);
      }
      auto* list = scanner->findChild<QListWidget*>("List1");
      faults << reads(list->palette().color(QPalette::Text), list->palette().color(QPalette::Base), "List1" + mode);
      faults << reads(list->palette().color(QPalette::Text), list->palette().color(QPalette::AlternateBase),
                      "List1 alternate rows" + mode);
      if (!isDark) QCOMPARE(list->palette().color(QPalette::AlternateBase), QColor(0xe2, 0xe9, 0xf3));
      for (const char* name : {"Text9", "Text8"}) {
        auto* label = scanner->findChild<QLabel*>(name);
        label->ensurePolished();
        faults << reads(label->palette().color(QPalette::WindowText), FormIPScan::StatusGround(), QString(name) + mode);
      }
      faults.removeAll(QString());
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
      // The design's colours stay where they read.
      QCOMPARE(ScanGrid::RowTextColour(QColor(0xC0, 0xFF, 0xFF)), QColor(Qt::black));
      QCOMPARE(FormIPScan::StatusColour(false), QColor(0x00, 0x00, 0xFF));
      if (!isDark) QCOMPARE(grid->HeaderTextColour(), QColor(0x40, 0x40, 0x40));
    }
    QApplication::setPalette(original);
    QApplication::setStyle(originalStyle);
  }
};

QTEST_MAIN(FormIPScanTest)
#include "form_ip_scan_test.moc"
