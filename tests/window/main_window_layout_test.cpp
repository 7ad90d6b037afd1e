// The main window as a desktop window: it resizes (the transcript takes the room, no
// control is clipped at the smallest size), stays where the user put it, answers the tab
// keys and the Tab key in a working order, names its controls for screen readers, lets
// the transcript's lines be selected and copied, and draws the colours it fixes with
// readable text in a light and a dark palette. Offscreen; also run at scale 1.5.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/contrast.h"
#include "core/ping_format.h"
#include "monitor/ui/form_main.h"
#include "monitor/ui/latency_graph.h"
#include "monitor/ui/transcript_view.h"
#include "platform/desktop/layout_memory.h"
#include "platform/desktop/palettes.h"
#include "platform/desktop/tab_strip.h"
#include "tests/window/form_main_parts.h"
#include "tests/window/show_active.h"
#include "tests/window/text_room.h"

using namespace korvane;

namespace {

// Every text control that shows: its text fits its room, and the control lies whole
// inside its parent and inside the window. Empty when all is well.
QStringList Clipped(QWidget& window) {
  QStringList problems;
  const QRect inWindow = window.rect();
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->isWindow()) continue;
    const QRect place(w->mapTo(&window, QPoint(0, 0)), w->size());
    if (!inWindow.contains(place) && w->objectName() != "qt_scrollarea_viewport")
      problems << QString("%1 (%2) lies outside the window").arg(w->objectName(), w->metaObject()->className());
    if (w->width() <= 0 || w->height() <= 0) problems << QString("%1 has no room").arg(w->objectName());
    int room = -1, need = 0;
    if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
      room = testing::TextRoom(b);
      need = testing::MetricsOf(b).horizontalAdvance(b->text());
    } else if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && l->textFormat() != Qt::RichText &&
                                                   !l->text().startsWith('<')) {
      room = l->contentsRect().width();
      need = testing::MetricsOf(l).horizontalAdvance(l->text());
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      room = testing::TextRoom(e);
      need = testing::MetricsOf(e).horizontalAdvance("255.255.255.255");
    }
    if (room >= 0 && need > room)
      problems << QString("%1 \"%2\" needs %3 px, has %4").arg(w->objectName(), w->property("text").toString()).arg(need).arg(room);
  }
  return problems;
}

std::uint32_t Rgb(const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); }

}  // namespace

class MainWindowLayoutTest : public QObject, testing::FormMainParts {
  Q_OBJECT

  QTemporaryDir config;

  void PrintSessionLines(FormMain& form, int count) {
    form.SetSessionLook(0);
    form.SetSessionLook(1);
    form.ShowTranscript();
    for (int i = 1; i <= count; ++i)
      form.PrintLine(EchoLineText(FormatSequenceNumber(i), FormatTimeStamp({12, 31, 23, 59, 59}), "010.077.001.051",
                                  EchoOutcome{0, 9999, 255}) + "    _");
  }

 private slots:
  // The default size is the design's; larger, the transcript and its frame take the room
  // and the controls right of it keep their distance to the right edge; at the smallest
  // size (also with the graph) nothing is clipped. The smallest window fits a 1366x768
  // screen, and at scale 1.5 a 1080p one, with the graph shown.
  void theTranscriptTakesTheRoomAndNothingIsClipped() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    const int menu = form.menuBar()->sizeHint().height();
    QCOMPARE(form.size(), QSize(TabbedWindowWidth, TabbedWindowHeight + menu));
    PrintSessionLines(form, 3);
    QVERIFY2(Clipped(form).isEmpty(), qPrintable(Clipped(form).join('\n')));

    auto* frame = form.findChild<QWidget*>("Text11");
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    auto* stop = form.findChild<QWidget*>("CommandStop");
    auto* values = form.findChild<QWidget*>("Text6");
    const QSize frameBefore = frame->size(), transcriptBefore = transcript->size();
    const int stopToEdge = form.width() - stop->mapTo(&form, QPoint(0, 0)).x();
    const int valuesToEdge = form.width() - values->mapTo(&form, QPoint(0, 0)).x();

    form.resize(1300, 700);
    QTRY_COMPARE(form.size(), QSize(1300, 700));
    QCOMPARE(frame->size(), frameBefore + QSize(1300 - TabbedWindowWidth, 700 - TabbedWindowHeight - menu));
    QCOMPARE(transcript->width(), transcriptBefore.width() + 1300 - TabbedWindowWidth);
    QCOMPARE(form.width() - stop->mapTo(&form, QPoint(0, 0)).x(), stopToEdge);
    QCOMPARE(form.width() - values->mapTo(&form, QPoint(0, 0)).x(), valuesToEdge);
    QVERIFY2(Clipped(form).isEmpty(), qPrintable(Clipped(form).join('\n')));

    const qreal scale = form.devicePixelRatioF();
    const QSize screen = scale > 1.2 ? QSize(1920, 1080) : QSize(1366, 768);
    constexpr int kPanelAndTitle = 70;  // a desktop's panel and the window's title bar
    for (bool graph : {false, true}) {
      form.ShowLatencyGraph(graph);
      form.resize(form.minimumSizeHint());
      QTRY_COMPARE(form.size(), form.minimumSizeHint());
      QVERIFY2(Clipped(form).isEmpty(), qPrintable(Clipped(form).join('\n')));
      const QSize onScreen = form.size() * scale;
      QVERIFY2(onScreen.width() <= screen.width() && onScreen.height() + kPanelAndTitle * scale <= screen.height(),
               qPrintable(QString("%1x%2 at scale %3").arg(onScreen.width()).arg(onScreen.height()).arg(scale)));
      // The statistics labels still show whole in the smaller frame.
      auto* labels = form.findChild<QPlainTextEdit*>("Text5");
      QVERIFY(frame->geometry().contains(labels->geometry()));
    }
  }

  // Opening a menu, a dialog and coming back leaves the window where the user put it.
  void theWindowStaysWhereTheUserPutIt() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    QTest::qWait(300);  // the first activation centres it once
    form.move(40, 30);
    QTRY_COMPARE(form.pos(), QPoint(40, 30));
    QMenu* file = form.findChild<QMenu*>("mnuFile");
    file->popup(form.mapToGlobal(QPoint(5, 5)));
    QTRY_VERIFY(file->isVisible());
    file->close();
    QDialog dialog(&form);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QTRY_VERIFY(dialog.isActiveWindow());
    dialog.close();
    QVERIFY(testing::ShowActive(form));
    QTest::qWait(300);
    QCOMPARE(form.pos(), QPoint(40, 30));
  }

  // What the user left is what the next start shows; a reset forgets it.
  void theLayoutIsRememberedAndResetForgetsIt() {
    const QString file = config.filePath("layout.ini");
    {
      FormMain form(desktop, probe, resolver, shared, store);
      QVERIFY(testing::ShowActive(form));
      form.setGeometry(QRect(60, 50, 1000, 640));
      QTRY_COMPARE(form.size(), QSize(1000, 640));
      LayoutMemory memory(file);
      QVERIFY(memory.Save(&form));
      QVERIFY(memory.SetValue("FormIPScan/columns", QByteArray("44,100")));
    }
    FormMain again(desktop, probe, resolver, shared, store);
    LayoutMemory memory(file);
    QVERIFY(memory.Restore(&again));
    QCOMPARE(again.size(), QSize(1000, 640));
    QCOMPARE(memory.Value("FormIPScan/columns"), QByteArray("44,100"));
    QVERIFY(memory.Reset());
    QVERIFY(!QFile::exists(file));
    FormMain fresh(desktop, probe, resolver, shared, store);
    QVERIFY(!LayoutMemory(file).Restore(&fresh));
    QVERIFY(LayoutMemory(file).Reset());  // nothing to forget is no failure
    // A file that is no layout restores nothing.
    QFile junk(file);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("[FormMain]\ngeometry=@ByteArray(not a geometry)\n");
    junk.close();
    QVERIFY(!LayoutMemory(file).Restore(&fresh));
  }

  // Ctrl+Tab and Alt+2 switch to the scanner tab wherever the focus is; Tab walks the
  // target, its buttons, the transcript and the saved list, and comes back around.
  void tabKeysSwitchAndTabWalksInOrder() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    QTRY_COMPARE(QApplication::focusWidget(), ip);
    QSignalSpy toScanner(&form, &FormMain::scannerTabPressed);
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    for (QWidget* from : std::initializer_list<QWidget*>{ip, transcript}) {
      from->setFocus();
      QTRY_COMPARE(QApplication::focusWidget(), from);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::AltModifier);
    }
    QCOMPARE(toScanner.count(), 4);

    ip->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ip);
    QStringList walked;
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, QStringList({"CommandPing", "CommandStop", "CommandIpconfig", "Text12", "List1", "Command3",
                                  "Command4", "TextIP"}));
  }

  // Every control a user can reach has a name a screen reader says; the transcript's
  // lines are its text; a selection copies the lines as they read.
  void theTranscriptReadsAndCopiesItsLines() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    for (QWidget* w : form.findChildren<QWidget*>()) {
      if (!w->isVisible() || w->focusPolicy() == Qt::NoFocus || qobject_cast<QMenuBar*>(w) || w->isWindow()) continue;
      if (w->objectName().startsWith("qt_")) continue;
      QVERIFY2(!w->accessibleName().isEmpty() || !w->property("text").toString().isEmpty(),
               qPrintable(w->objectName() + " has no name for a screen reader"));
    }
    PrintSessionLines(form, 2);
    auto* transcript = form.findChild<TranscriptView*>("Text12");
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(transcript);
    QVERIFY(reader && reader->textInterface());
    const QString read = reader->textInterface()->text(0, reader->textInterface()->characterCount());
    QVERIFY2(read.contains("2.   12/31 23:59:59  010.077.001.051  time=9999ms  TTL=255"), qPrintable(read));
    QCOMPARE(reader->text(QAccessible::Name), QString("Ping transcript"));

    QApplication::clipboard()->clear();
    transcript->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), transcript);
    QTest::keyClick(transcript, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(transcript, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    QCOMPARE(copied.size(), 2);
    QCOMPARE(copied[0], QString("    1.   12/31 23:59:59  010.077.001.051  time=9999ms  TTL=255"));
    QVERIFY(copied[1].startsWith("    2. ") && !copied[1].endsWith(" "));
  }

  // Each colour pair the window fixes reads at the guidelines' AA level, before and
  // during a session, under a light and a dark Fusion palette (the rest follows the
  // palette and so reads as the palette does).
  void fixedColoursReadInLightAndDarkPalettes() {
    const QPalette before = QApplication::palette();
    for (PaletteChoice choice : {PaletteChoice::Light, PaletteChoice::Dark}) {
      QApplication::setPalette(FusionPalette(choice));
      FormMain form(desktop, probe, resolver, shared, store);
      form.Load("");
      QVERIFY(testing::ShowActive(form));
      for (int step : {-1, 0, 1}) {
        if (step >= 0) form.SetSessionLook(step);
        form.ShowTranscript();
        struct Pair {
          const char* name;
          QPalette::ColorRole text, ground;
        };
        for (const Pair& p : {Pair{"Text12", QPalette::Text, QPalette::Base}, Pair{"Text5", QPalette::Text, QPalette::Base},
                              Pair{"Text6", QPalette::Text, QPalette::Base}, Pair{"TextIP", QPalette::Text, QPalette::Base},
                              Pair{"CommandPing", QPalette::ButtonText, QPalette::Button},
                              Pair{"CommandStop", QPalette::ButtonText, QPalette::Button},
                              Pair{"CommandIpconfig", QPalette::ButtonText, QPalette::Button},
                              Pair{"Command3", QPalette::ButtonText, QPalette::Button},
                              Pair{"Command4", QPalette::ButtonText, QPalette::Button}}) {
          auto* w = form.findChild<QWidget*>(p.name);
          w->ensurePolished();
          const double ratio = ContrastRatio(Rgb(w->palette().color(p.text)), Rgb(w->palette().color(p.ground)));
          QVERIFY2(ratio >= TextContrastAA, qPrintable(QString("%1 at step %2: %3 on %4 is %5:1")
                                                           .arg(p.name).arg(step)
                                                           .arg(w->palette().color(p.text).name(),
                                                                w->palette().color(p.ground).name())
                                                           .arg(ratio)));
        }
      }
    }
    QApplication::setPalette(before);
  }
};

QTEST_MAIN(MainWindowLayoutTest)
#include "main_window_layout_test.moc"
