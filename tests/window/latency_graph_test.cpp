// The View menu of the main window: the latency graph (Ctrl+G) and the down/up alerts,
// offscreen, with a fake echo, a recording desktop and a fake notifier.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

#include "core/rtt_stats.h"
#include "monitor/ui/form_main.h"
#include "monitor/ui/latency_graph.h"
#include "monitor/engine/latency_record.h"
#include "platform/desktop/desktop_notify.h"
#include "platform/desktop/tab_strip.h"
#include "tests/engine/fakes.h"
#include "tests/window/form_main_parts.h"
#include "tests/window/recording_desktop.h"
#include "tests/window/show_active.h"
#include "tests/window/text_room.h"

using namespace korvane;

namespace {
class FailingNotifier : public DesktopNotifier {
 public:
  QStringList summaries;
  void Notify(const std::string& summary, const std::string&, Done done) override {
    summaries << QString::fromStdString(summary);
    done(Fail("no session bus"));
  }
};

constexpr std::int32_t kLost = EchoStatus::TimedOut;
}  // namespace

class LatencyGraphTest : public QObject, testing::FormMainParts {
  Q_OBJECT

  static QSize DesignedSize(FormMain& form) {
    return QSize(TabbedWindowWidth, TabbedWindowHeight + form.menuBar()->sizeHint().height());
  }
  static bool StatusBarShown(FormMain& form) {
    auto* bar = form.findChild<QStatusBar*>();
    return bar && bar->isVisible();
  }
  // A session on 127.0.0.1 at 0.1 s that runs until `echoes` were counted.
  void Ping(FormMain& form, int echoes) {
    form.findChild<QAction*>("mnuPI01")->trigger();
    auto* ip = form.findChild<QLineEdit*>("TextIP");
    ip->selectAll();
    QTest::keyClicks(ip, "127.0.0.1");
    QTest::keyClick(ip, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(form.Session().Stats().Sent >= echoes, 20000);
    form.findChild<QAction*>("mnuStop")->trigger();
  }

 private slots:
  // Off at start: the window is the designed one. Ctrl+G on the window shows the graph
  // under the ping display (the window grows by its height, nothing of the display is
  // covered) and hides it again.
  void ctrlGTogglesTheGraphAndTheDefaultWindowStaysAsDesigned() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    const QSize designed = DesignedSize(form);
    QCOMPARE(form.size(), designed);
    auto* graph = form.findChild<LatencyGraph*>("LatencyGraph");
    auto* item = form.findChild<QAction*>("mnuLatencyGraph");
    QVERIFY(graph && item);
    QVERIFY(!graph->isVisible());
    QVERIFY(!item->isChecked());
    QVERIFY(!form.findChild<QAction*>("mnuNotifyOutage")->isChecked());
    QVERIFY(!StatusBarShown(form));

    auto* picture = form.findChild<QWidget*>("Picture1");
    for (int round = 0; round < 2; ++round) {
      QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
      QTRY_VERIFY(graph->isVisible());
      QVERIFY(item->isChecked());
      QCOMPARE(form.size(), designed + QSize(0, LatencyGraph::PanelHeight));
      QCOMPARE(picture->geometry(), QRect(0, 0, TabbedWindowWidth, TabbedWindowHeight));
      const QRect shown(graph->mapTo(&form, QPoint(0, 0)), graph->size());
      QCOMPARE(shown.top(), picture->mapTo(&form, QPoint(0, 0)).y() + TabbedWindowHeight);
      QVERIFY(form.rect().contains(shown));
      QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
      QTRY_VERIFY(!graph->isVisible());
      QVERIFY(!item->isChecked());
      QCOMPARE(form.size(), designed);
    }
  }

  // The model behind the graph, through the window's seam: every echo without reply
  // marks the column it falls in, at the graph's own width and when many echoes share
  // a column, and the graph draws that column's tick in red.
  void lossesAreMarkedInEveryColumnTheyFallIn() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    QTRY_VERIFY(form.findChild<LatencyGraph*>("LatencyGraph")->isVisible());
    probe.script.clear();
    for (int i = 0; i < 14; ++i)
      probe.script.push_back({i == 4 || i == 10 || i == 11 ? kLost : 0, 0, 64, 40u + 10u * static_cast<unsigned>(i)});
    Ping(form, 14);
    const LatencySeries& series = form.Latency().Series();
    QCOMPARE(series.Size(), std::size_t(form.Session().Stats().Sent));
    QCOMPARE(series.Losses(), std::size_t(3));

    auto* graph = form.findChild<LatencyGraph*>("LatencyGraph");
    graph->RefreshNow();
    const QRect plot = graph->PlotRect();
    const std::uint64_t end = graph->WindowEndMs();
    for (int columns : {plot.width(), 7, 1}) {
      const auto got = series.Columns(0, end, columns);
      std::set<std::size_t> lostColumns;
      for (std::size_t i = 0; i < series.Size(); ++i) {
        const auto p = series.At(i);
        const std::size_t c = static_cast<std::size_t>(std::uint64_t(p.OffsetMs) * columns / (end + 1));
        if (p.Micros == LatencySeries::NoReply) {
          QVERIFY2(got[c].Lost, qPrintable(QString("echo %1 in column %2 of %3").arg(i).arg(c).arg(columns)));
          lostColumns.insert(c);
        } else {
          QVERIFY(got[c].HasReply && got[c].MinMicros <= p.Micros && p.Micros <= got[c].MaxMicros);
        }
      }
      std::size_t marked = 0;
      for (const auto& c : got) marked += c.Lost;
      QCOMPARE(marked, lostColumns.size());
    }
    // Drawn: red at the top of a lost column, never in a column without loss.
    const auto atWidth = series.Columns(0, end, plot.width());
    const QImage image = graph->grab().toImage();
    int red = 0;
    for (int i = 0; i < plot.width(); ++i) {
      const bool isRed = image.pixelColor(plot.left() + i, plot.top() + 1) == QColor(0xF0, 0x40, 0x40);
      QCOMPARE(isRed, atWidth[static_cast<std::size_t>(i)].Lost);
      red += isRed;
    }
    QVERIFY(red >= 1);
  }

  // The statistics line is the record's, and its widest form fits the label.
  void statisticsLineFollowsTheSessionAndFits() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    auto* graph = form.findChild<LatencyGraph*>("LatencyGraph");
    QTRY_VERIFY(graph->isVisible());
    auto* label = graph->findChild<QLabel*>("LatencyStats");
    QCOMPARE(label->text(), QString("min -  avg -  max -  mdev -  p95 - ms   loss 0.00 % (0 of 0)"));
    probe.script = {{0, 0, 64, 45}, {kLost, 0, 0, 0}, {0, 0, 64, 1055}};
    Ping(form, 3);
    QTRY_COMPARE(label->text(), QString::fromStdString(form.Latency().StatsLine()));
    QVERIFY(label->text().startsWith("min 0.045  avg "));

    RttStats widest;
    widest.Add(9999999);
    widest.Add(0);
    const QString text = QString::fromStdString(GraphStatsLine(widest, 8640000, 8640000));
    const int needed = testing::MetricsOf(label).horizontalAdvance(text);
    QVERIFY2(needed <= label->contentsRect().width(),
             qPrintable(QString("\"%1\" needs %2 px, has %3").arg(text).arg(needed).arg(label->contentsRect().width())));
  }

  // The values column and the graph give the same minimum, maximum and average from the
  // same echoes: the column in whole milliseconds as the graph's figures read ("<1 ms"
  // under one, never the "1 ms" a sub-millisecond reply counts as in the summary), the
  // graph's exact figures in the column's tooltip.
  void panelAndGraphAgreeOnTheTimes() {
    FormMain form(desktop, probe, resolver, shared, store);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    auto* label = form.findChild<LatencyGraph*>("LatencyGraph")->findChild<QLabel*>("LatencyStats");
    auto* values = form.findChild<QPlainTextEdit*>("Text6");
    form.findChild<QAction*>("mnuTimes4")->trigger();
    form.findChild<QAction*>("mnuPI01")->trigger();
    struct Case {
      std::vector<testing::ScriptedEcho> echoes;  // four: the session's count
      QStringList panel;                          // min, max, avg as the column shows them
    };
    const Case cases[] = {
        {{{0, 0, 64, 186}, {0, 0, 64, 245}, {kLost, 0, 0, 0}, {0, 0, 64, 178}}, {"<1 ms", "<1 ms", "<1 ms"}},
        {{{0, 0, 64, 200}, {0, 0, 64, 200}, {0, 5, 64, 5000}, {kLost, 0, 0, 0}}, {"<1 ms", "5 ms", "1 ms"}},
        {{{0, 1, 64, 1700}, {0, 12, 64, 12345}, {kLost, 0, 0, 0}, {kLost, 0, 0, 0}}, {"1 ms", "12 ms", "7 ms"}},
        {{{0, 0, 64, 999}, {0, 1, 64, 1000}, {0, 1, 64, 1000}, {kLost, 0, 0, 0}}, {"<1 ms", "1 ms", "1 ms"}},
    };
    for (const Case& c : cases) {
      probe.script.assign(c.echoes.begin(), c.echoes.end());
      auto* ip = form.findChild<QLineEdit*>("TextIP");
      ip->setText("127.0.0.1");
      QTest::keyClick(ip, Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(!form.Session().SessionRunning(), 20000);
      QCOMPARE(form.Session().Stats().Sent, 4.0);
      QTRY_COMPARE(label->text(), QString::fromStdString(form.Latency().StatsLine()));
      // "min 0.178  avg 0.203  max 0.245  mdev ..." -> the three figures as the graph shows them.
      const QStringList words = label->text().split(' ', Qt::SkipEmptyParts);
      const QStringList graph{words[1], words[5], words[3]};  // min, max, avg
      const QStringList panel = values->toPlainText().split('\n').mid(5, 3);
      QCOMPARE(panel, c.panel);
      for (int i = 0; i < 3; ++i) {
        const QString whole = graph[i].section('.', 0, 0);
        QCOMPARE(panel[i], whole == "0" ? QString("<1 ms") : whole + " ms");
      }
      QCOMPARE(values->toolTip(), QString("Min Time: %1 ms\nMax Time: %2 ms\nAvg Time: %3 ms")
                                      .arg(graph[0], graph[1], graph[2]));
    }
  }

  // Alerts: off at start; on, a status bar says so (the window grows by it) and, where
  // no notification service takes an alert, shows it instead.
  void alertsWithoutAServiceShowInTheStatusBar() {
    FormMain form(desktop, probe, resolver, shared, store);
    FailingNotifier notifier;
    form.SetNotifier(&notifier);
    form.Load("");
    QVERIFY(testing::ShowActive(form));
    const QSize designed = DesignedSize(form);
    auto* item = form.findChild<QAction*>("mnuNotifyOutage");
    QCOMPARE(item->text(), QString("Notify when the target goes down / comes back"));
    item->trigger();
    QVERIFY(item->isChecked());
    QTRY_VERIFY(StatusBarShown(form));
    auto* bar = form.findChild<QStatusBar*>();
    QCOMPARE(form.size(), designed + QSize(0, bar->sizeHint().height()));

    probe.script = {{0, 0, 64, 300}, {kLost, 0, 0, 0}, {kLost, 0, 0, 0}, {kLost, 0, 0, 0}, {0, 0, 64, 300}};
    Ping(form, 5);
    QCOMPARE(notifier.summaries, (QStringList{"127.0.0.1 is down", "127.0.0.1 is back up"}));
    QVERIFY2(bar->currentMessage().contains("127.0.0.1 is back up  (no desktop notification: no session bus)"),
             qPrintable(bar->currentMessage()));

    item->trigger();
    QVERIFY(!item->isChecked());
    QTRY_VERIFY(!StatusBarShown(form));
    QCOMPARE(form.size(), designed);
  }
};

QTEST_MAIN(LatencyGraphTest)
#include "latency_graph_test.moc"
