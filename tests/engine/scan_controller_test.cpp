// The scan controller driven by a fake launcher that answers with reports, a view that
// records what it is told, and ticks the test calls itself.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/worker_command.h"
#include "platform/event_yield.h"
#include "scanner/scan_controller.h"
#include "scanner/worker_launcher.h"

namespace korvane {
namespace {

// The report handle given to every controller the fixture builds; it comes back as the first field
// of each worker command line, which is why the expected lines begin with "4242,".
constexpr std::uint32_t kHandle = 4242;

// Rows as text, for comparing tables and records.
std::string Flat(const ScanRecord& r) {
  // Joins the five fields with "|" so that EXPECT_EQ compares whole rows and prints a readable
  // difference; an empty ScanRecord flattens to "||||".
  return r.Address + "|" + r.PingTime + "|" + r.HostName + "|" + r.MacAddress + "|" + r.Ttl;
}
// One string per row, in table order, so comparing two results checks the row count and every
// field of every row at once.
std::vector<std::string> Flat(const ScanTable& table) {
  std::vector<std::string> rows;
  for (const auto& r : table) rows.push_back(Flat(r));
  return rows;
}

// Starts nothing: remembers each command line and, as a worker would, sends one report
// per address. Reports travel as the report socket delivers them: later, from the event
// loop, through ApplyWorkerReport.
class AnsweringLauncher : public WorkerLauncher {
 public:
  // One recorded call. command is the parsed commandLine, or a default WorkerCommand when parsing
  // failed; the EXPECT_TRUE just before has already flagged that failure.
  struct Launch {
    std::string path;
    std::string commandLine;
    WorkerCommand command;
  };
  std::vector<Launch> launches;
  // Must point at the live controller before any launch that answers, because each queued report
  // calls it; Make sets it, and so does every test that builds its own controller.
  ScanController* controller = nullptr;
  // Report text for an address and its row; nullopt: the worker never reports.
  std::function<std::optional<std::string>(const std::string& address, const std::string& row)> answer =
      [](const std::string&, const std::string& row) -> std::optional<std::string> { return row + ",Dead"; };
  // Compared with the number of launches recorded so far. The failing call records nothing, so
  // with 1 the first launch is kept, the second fails, and launches.size() stays 1.
  int failAtLaunch = -1;  // 0-based index of a launch that fails

  // Checks for a planned failure first, then parses and records the command. For each filled slot
  // it asks answer for report text and queues that report with a zero-delay single shot. The
  // report therefore arrives only when the event loop next runs, never inside LaunchWorker, just
  // as a report from the socket would.
  Status LaunchWorker(const std::string& path, const std::string& commandLine) override {
    if (static_cast<int>(launches.size()) == failAtLaunch)
      return Fail("Cannot start the scan worker " + path + ": No such file or directory");
    auto command = ParseWorkerCommand(commandLine);
    EXPECT_TRUE(command) << commandLine;
    launches.push_back({path, commandLine, command.value_or(WorkerCommand{})});
    for (const auto& slot : launches.back().command.Slots) {
      if (slot.Address.empty()) continue;
      auto text = answer(slot.Address, slot.Row);
      if (!text) continue;
      ScanController* target = controller;
      // The controller is the single shot's context object, so Qt drops reports still queued for a
      // controller that has been destroyed; the pointer is captured by value, so a later
      // reassignment of launcher.controller does not redirect them.
      QTimer::singleShot(0, target, [target, report = *MakeWorkerReport(*text)] { target->ApplyWorkerReport(report); });
    }
    return Ok();
  }

  // Rows of all filled slots, in launch order, parsed with stoi; the tests compare this list to
  // show that each row is handed out exactly once.
  std::vector<int> LaunchedRows() const {
    std::vector<int> rows;
    for (const auto& l : launches)
      for (const auto& s : l.command.Slots)
        if (!s.Address.empty()) rows.push_back(std::stoi(s.Row));
    return rows;
  }
};

// Keeps a full history for statuses, enabled and messages, but only the latest scroll range, grid
// rows and counters; draws counts DrawGridRows calls so a test can tell whether a step redrew.
class RecordingScanView : public ScanView {
 public:
  std::vector<std::string> statuses;
  // Each call appends, so {false, true} reads as disabled at the start and enabled again at the
  // end.
  std::vector<bool> enabled;
  int scrollMinimum = 0, scrollMaximum = 0, scrollValue = 0;
  GridRows rows{};
  int draws = 0;
  std::string alive, separator, dead;
  std::vector<std::pair<ScanMessageIcon, std::string>> messages;
  int completions = 0;

  void ShowStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetStartAndFilterEnabled(bool on) override { enabled.push_back(on); }
  void SetScrollBar(int minimum, int maximum, int value) override {
    scrollMinimum = minimum;
    scrollMaximum = maximum;
    scrollValue = value;
  }
  void DrawGridRows(const GridRows& r) override {
    rows = r;
    ++draws;
  }
  void ShowCounters(const std::string& a, const std::string& s, const std::string& d) override {
    alive = a;
    separator = s;
    dead = d;
  }
  void ShowMessage(ScanMessageIcon icon, const std::string& text) override { messages.emplace_back(icon, text); }
  void ScanCompleted() override { ++completions; }
};

// Lets queued reports arrive (bounded).
void DeliverReports() { YieldEvents(20); }

// Runs the event loop for `ms` milliseconds.
void WaitEvents(int ms) {
  // A nested event loop quit by a single shot after ms. Unlike DeliverReports it spends real time,
  // which real timers and the reaping of a child process need.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The constructor calls Make, so each test starts with a controller already wired to the fixture's
// launcher, view, process, progress and options. Tests that need another config build their own
// controller and repoint launcher.controller.
class ScanControllerTest : public ::testing::Test {
 protected:
  ScanControllerTest() { Make(); }

  void Make() {
    ScanControllerConfig config;
    // Worker paths are formed from this folder plus the worker's file name, as the expected launch
    // path and the launch failure message show.
    config.DataFolder = "/data/DervikDataBas";
    config.SaveNewGroup = [this](const std::string& entry) { savedGroups.push_back(entry); };
    // Records each requested pause instead of sleeping, then calls onSleep with the 1-based count.
    // This lets a test stop, restart or destroy the controller in the middle of a dispatch.
    config.Sleep = [this](int ms) {
      sleeps.push_back(ms);
      if (onSleep) onSleep(static_cast<int>(sleeps.size()));
    };
    // A fixed clock: 12*3600 + 34*60 + 56 = 45296 seconds, which ScanStartSecond must report back.
    config.SecondOfDay = [] { return 12 * 3600 + 34 * 60 + 56; };
    // With timers not driven, the tests call ScanRefreshTick and StopGraceTick themselves.
    // TimersRunWhenDriven leaves this at its default, and there the scan ends on its own.
    config.DriveTimers = false;
    // The controller is built on references to members declared above it. Because controller is
    // declared last, it is destroyed first, before the objects it refers to.
    controller = std::make_unique<ScanController>(launcher, view, process, progress, options, std::move(config));
    // A handle is needed before StartScan: with 0 the start fails and nothing is launched.
    controller->SetReportHandle(kHandle);
    launcher.controller = controller.get();
  }

  // Ticks until the scan completes; returns the number of ticks (bounded).
  int TicksToCompletion(int limit = 10) {
    // After each tick DeliverReports lets queued reports land. Returns the 1-based tick on which
    // ScanRunning turned false, or -1 once limit ticks have passed.
    for (int tick = 1; tick <= limit; ++tick) {
      controller->ScanRefreshTick();
      DeliverReports();
      if (!controller->ScanRunning()) return tick;
    }
    return -1;
  }

  AnsweringLauncher launcher;
  RecordingScanView view;
  ProcessState process;
  ScanProgress progress;
  ScanOptions options;
  std::vector<std::string> savedGroups;
  std::vector<int> sleeps;
  std::function<void(int)> onSleep;
  std::unique_ptr<ScanController> controller;
};

// Thirty addresses, rows 0..29. Rows 0, 3, ..., 27 answer, giving 10 alive and 20 dead. The first
// two launches carry triples (rows 0-2 and 3-5), then 24 single-row launches cover rows 6..29: 2 +
// 24 = 26 launches.
TEST_F(ScanControllerTest, CompletesOnTheSecondTickThatSeesOK) {
  // Every third address answers, the others are silent.
  launcher.answer = [](const std::string& address, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) % 3 == 0) return row + ",2,64,host-" + address + ",";
    return row + ",Dead";
  };
  // Both ends are trimmed, as the saved group shows: the two addresses joined by forty spaces,
  // with no surrounding blanks.
  EXPECT_EQ(controller->StartScan(" 10.0.0.1", "10.0.0.30 "), StartOutcome::Dispatched);
  EXPECT_EQ(process.ReportMode, ReportMode::Scan);
  EXPECT_EQ(savedGroups, std::vector<std::string>{"10.0.0.1" + std::string(40, ' ') + "10.0.0.30"});
  EXPECT_EQ(controller->ScanStartSecond(), 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(view.enabled, std::vector<bool>{false});

  // Two triples, then one worker per row; every row handed out once, in order.
  ASSERT_EQ(launcher.launches.size(), 26u);
  EXPECT_EQ(launcher.launches[0].commandLine, "4242,10.0.0.1,0,10.0.0.2,1,10.0.0.3,2,350");
  EXPECT_EQ(launcher.launches[2].commandLine, "4242,10.0.0.7,6,,,,,350");
  EXPECT_EQ(launcher.launches[0].path, "/data/DervikDataBas/Brolvek432.exe");
  std::vector<int> expectedRows(30);
  for (int i = 0; i < 30; ++i) expectedRows[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(launcher.LaunchedRows(), expectedRows);
  // One pause per address, not per launch: 30 pauses of the default 10 ms.
  EXPECT_EQ(sleeps, std::vector<int>(30, 10)) << "ScanDelay after every address";
  EXPECT_EQ(controller->DispatchedCount(), 30);
  EXPECT_EQ(controller->DispatchTotal(), 30);
  // One record per address plus an empty record at the end: 30 + 1 = 31.
  ASSERT_EQ(progress.Table.size(), 31u);
  EXPECT_EQ(progress.Table[29].Address, "10.0.0.30");
  EXPECT_EQ(Flat(progress.Table[30]), Flat(ScanRecord{}));

  // Once the reports arrive, the status is the count of rows still without a report, which is 0
  // here.
  DeliverReports();
  EXPECT_EQ(progress.ReportCount, 30);
  EXPECT_EQ(progress.AliveCount, 10);
  EXPECT_EQ(progress.DeadCount, 20);
  EXPECT_EQ(progress.RemainingCount, 0);
  EXPECT_EQ(controller->StatusText(), "0") << "the count-down";
  // Until the scan completes, the snapshot is a single empty record.
  EXPECT_EQ(Flat(controller->Snapshot()), Flat(ScanTable(1))) << "nothing to export before completion";

  // The first tick after all reports draws the grid and puts up "OK", but does not count toward
  // completion.
  controller->ScanRefreshTick();  // draws the grid and puts up "OK"
  EXPECT_EQ(controller->StatusText(), "OK");
  EXPECT_EQ(controller->CompletionTicks(), 0);
  EXPECT_EQ(view.alive, "10");
  EXPECT_EQ(view.dead, "20");
  EXPECT_EQ(view.separator, "/");
  controller->ScanRefreshTick();  // first tick that sees "OK"
  EXPECT_EQ(controller->CompletionTicks(), 1);
  EXPECT_TRUE(controller->ScanRunning());
  EXPECT_EQ(view.completions, 0);
  // On the second counted tick the scan ends: the refresh timer stops, start and filter are
  // enabled again, and the snapshot becomes a copy of the table.
  controller->ScanRefreshTick();  // the second one completes the scan
  EXPECT_FALSE(controller->ScanRunning());
  EXPECT_TRUE(controller->ScanFinished());
  EXPECT_FALSE(controller->RefreshTimerOn());
  EXPECT_EQ(view.enabled.back(), true);
  EXPECT_EQ(view.completions, 1);
  EXPECT_EQ(controller->StatusText(), std::string(ProductWebsiteAddress));
  EXPECT_EQ(Flat(controller->Snapshot()), Flat(progress.Table));
  EXPECT_EQ(controller->Snapshot()[3].PingTime, "2");
  EXPECT_EQ(controller->Snapshot()[3].HostName, "host-10.0.0.4");
  EXPECT_EQ(controller->Snapshot()[3].Ttl, "64");
  EXPECT_EQ(controller->Snapshot()[4].PingTime, "Dead");

  // The grid follows the newest row: rows 4..29 (numbered 5. to 30.).
  EXPECT_EQ(view.scrollMinimum, 25);
  // The grid shows 26 rows (view.rows[0..25]). The minimum is 26 - 1 = 25, the maximum is the
  // newest row 29, and value 29 puts the first visible row at 29 - 25 = 4, which is numbered "5.".
  EXPECT_EQ(view.scrollMaximum, 29);
  EXPECT_EQ(view.scrollValue, 29);
  EXPECT_EQ(controller->FirstVisibleRow(), 4);
  EXPECT_EQ(controller->LastVisibleRow(), 29);
  EXPECT_EQ(view.rows[0].No, "5.");
  EXPECT_EQ(view.rows[25].Address, "10.0.0.30");
  // view.rows[2] is row 4 + 2 = 6; 6 % 3 == 0, so it answered, and its ping shows as "2 ms" in the
  // alive colour.
  EXPECT_EQ(view.rows[2].Ping, "2 ms");  // row 6
  EXPECT_EQ(view.rows[2].Colour, RowColour::Alive);
  EXPECT_EQ(view.rows[0].Colour, RowColour::Dead);

  // A further tick does nothing: the scan is over.
  const int draws = view.draws;
  // After completion a tick neither redraws nor completes again.
  controller->ScanRefreshTick();
  EXPECT_EQ(view.draws, draws);
  EXPECT_EQ(view.completions, 1);
}

// Five addresses, all answering. The scan needs three ticks: one to reach "OK", one counted tick,
// and one that completes it.
TEST_F(ScanControllerTest, ReportsAfterCompletionChangeTheTableNotTheSnapshot) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    return row + ",1,64,,";
  };
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.5"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_EQ(TicksToCompletion(), 3);
  const ScanTable snapshot = controller->Snapshot();
  EXPECT_EQ(snapshot[2].PingTime, "1");

  // A late report still writes into the live table, but the snapshot is a separate copy and keeps
  // the completed values.
  controller->ApplyWorkerReport(*MakeWorkerReport("2,Dead"));
  EXPECT_EQ(progress.Table[2].PingTime, "Dead");
  EXPECT_EQ(Flat(controller->Snapshot()), Flat(snapshot));
  EXPECT_EQ(controller->Snapshot()[2].PingTime, "1");

  // "Show All" goes back to the completed scan.
  controller->ApplyFilter(ScanFilter::All);
  // Showing all rows rebuilds the table from the snapshot, which drops the late "Dead".
  EXPECT_EQ(Flat(progress.Table), Flat(snapshot));
}

// The stop comes during the 40th pause, after the triple that starts at row 39 has gone out. That
// triple also hands out rows 40 and 41: 14 launches and 42 rows in all.
TEST_F(ScanControllerTest, StopDuringDispatch) {
  // Even rows report; odd rows never do.
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) % 2 == 0) return row + ",Dead";
    return std::nullopt;
  };
  onSleep = [this](int call) {
    if (call == 40) controller->StopScan();
  };
  EXPECT_EQ(controller->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Stopped);
  EXPECT_TRUE(controller->StopRequested());
  EXPECT_TRUE(controller->GraceTimerOn());
  EXPECT_EQ(controller->DispatchedCount(), 40);
  EXPECT_EQ(controller->DispatchTotal(), 40);
  // Triples at rows 0, 3, ..., 39; nothing after the stop.
  ASSERT_EQ(launcher.launches.size(), 14u);
  EXPECT_EQ(launcher.launches.back().command.Slots[0].Row, "39");
  EXPECT_EQ(sleeps.size(), 40u);

  DeliverReports();
  // The even rows among 0..41 report: 0, 2, ..., 40 is 21 rows, leaving 42 - 21 = 21 still to
  // come.
  EXPECT_EQ(progress.ReportCount, 21);  // rows 0, 2, ..., 40
  EXPECT_EQ(progress.RemainingCount, 42 - 21) << "rows handed out less reports in";
  // A report for row 41 arrives after the stop and is still counted: 21 - 1 = 20 rows remain,
  // which is the status.
  controller->ApplyWorkerReport(*MakeWorkerReport("41,Dead"));  // a late one
  EXPECT_EQ(controller->StatusText(), "20");

  // Not over before the grace period, however many ticks come.
  for (int i = 0; i < 6; ++i) controller->ScanRefreshTick();
  controller->StopGraceTick();
  controller->StopGraceTick();
  for (int i = 0; i < 6; ++i) controller->ScanRefreshTick();
  EXPECT_TRUE(controller->ScanRunning());
  EXPECT_EQ(launcher.launches.size(), 14u);
  // Rows without a report show "Ping ..." in pink; the grid shows rows 14..39.
  EXPECT_EQ(controller->LastVisibleRow(), 39);
  EXPECT_EQ(view.rows[25].No, "40.");
  EXPECT_EQ(view.rows[25].Ping, "Ping ...");
  EXPECT_EQ(view.rows[25].Colour, RowColour::Pending);
  EXPECT_EQ(view.rows[24].Ping, "Dead");

  // The third grace tick ends the grace period, but the scan ends only on the next refresh tick.
  controller->StopGraceTick();  // 15 s after Stop
  EXPECT_FALSE(controller->GraceTimerOn());
  EXPECT_TRUE(controller->ScanRunning());
  controller->ScanRefreshTick();
  EXPECT_FALSE(controller->ScanRunning());
  EXPECT_EQ(view.completions, 1);
  // The snapshot holds all 100 addresses plus the empty record, even though only 42 rows were
  // handed out.
  ASSERT_EQ(controller->Snapshot().size(), 101u);
  EXPECT_EQ(controller->Snapshot()[39].PingTime, "");
  EXPECT_EQ(controller->Snapshot()[40].PingTime, "Dead");
  EXPECT_EQ(launcher.launches.size(), 14u);
}

TEST_F(ScanControllerTest, TooLargeRangeIsRefusedBeforeAnythingStarts) {
  EXPECT_EQ(controller->StartScan("10.0.0.0", "10.0.128.255"), StartOutcome::Rejected);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].first, ScanMessageIcon::Error);
  EXPECT_NE(view.messages[0].second.find("33024"), std::string::npos) << view.messages[0].second;
  EXPECT_NE(view.messages[0].second.find("32768"), std::string::npos) << view.messages[0].second;
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_TRUE(savedGroups.empty());
  EXPECT_TRUE(view.enabled.empty());
  EXPECT_EQ(process.ReportMode, ReportMode::None);
  EXPECT_FALSE(controller->ScanRunning());
  EXPECT_FALSE(controller->RefreshTimerOn());

  // The largest range the grid can address is taken.
  onSleep = [this](int) { controller->StopScan(); };
  EXPECT_EQ(controller->StartScan("10.0.0.0", "10.0.127.255"), StartOutcome::Stopped);
  ASSERT_EQ(progress.Table.size(), 32769u);
  EXPECT_EQ(progress.Table[32767].Address, "10.0.127.255");
  EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(ScanControllerTest, RangeWithoutAddressesEndsAtOnce) {
  // For this range the controller finds no address to scan. It still disables and re-enables the
  // controls and saves the group, then finishes at once with the table reduced to the single empty
  // record.
  EXPECT_EQ(controller->StartScan("192.168.1.250", "192.168.2.5"), StartOutcome::NoAddress);
  EXPECT_EQ(controller->StatusText(), std::string(NoAddressStatus));
  EXPECT_FALSE(controller->ScanRunning());
  EXPECT_FALSE(controller->RefreshTimerOn());
  EXPECT_TRUE(controller->ScanFinished());
  EXPECT_EQ(view.enabled, (std::vector<bool>{false, true}));
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_EQ(Flat(progress.Table), Flat(ScanTable(1)));
  EXPECT_EQ(progress.RemainingCount, 0);
  EXPECT_EQ(Flat(controller->Snapshot()), Flat(ScanTable(1))) << "no rows to export";
  // The range is still recorded, as for every scan.
  EXPECT_EQ(savedGroups, std::vector<std::string>{"192.168.1.250" + std::string(40, ' ') + "192.168.2.5"});
  // Later ticks change nothing.
  controller->ScanRefreshTick();
  EXPECT_EQ(controller->StatusText(), std::string(NoAddressStatus));
}

// Each message is the offending end, trimmed, followed by "  is an invalid IP address  "; the
// first end is checked before the last. A refused start disables nothing, sets no status and saves
// no group.
TEST_F(ScanControllerTest, RejectedEndsChangeNothing) {
  struct Case { const char* first; const char* last; const char* message; };
  const Case cases[] = {
      {"host-a", "10.0.0.1", "host-a  is an invalid IP address  "},
      {" 10.0.0.1", " 10.0.0 ", "10.0.0  is an invalid IP address  "},
      {"", "10.0.0.1", "  is an invalid IP address  "},
      {"10.0.0.1", "10.0.0.256", "10.0.0.256  is an invalid IP address  "},
      {"10.0.0.x", "bad", "10.0.0.x  is an invalid IP address  "},  // the first end is checked first
  };
  for (const auto& c : cases) {
    view.messages.clear();
    EXPECT_EQ(controller->StartScan(c.first, c.last), StartOutcome::Rejected) << c.first;
    ASSERT_EQ(view.messages.size(), 1u) << c.first;
    EXPECT_EQ(view.messages[0].second, c.message);
    EXPECT_EQ(view.messages[0].first, ScanMessageIcon::Error);
  }
  EXPECT_TRUE(view.enabled.empty());
  EXPECT_TRUE(view.statuses.empty());
  EXPECT_EQ(process.ReportMode, ReportMode::None);
  EXPECT_TRUE(savedGroups.empty());
}

// The first launch (rows 0-2) succeeds and the second fails. Three rows count as dispatched, but
// the dispatch total stays 0. The warning repeats the launcher's error with " ()" appended.
TEST_F(ScanControllerTest, FailedLaunchEndsTheDispatch) {
  launcher.failAtLaunch = 1;
  EXPECT_EQ(controller->StartScan("10.0.0.1", "10.0.0.40"), StartOutcome::Failed);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].first, ScanMessageIcon::Warning);
  EXPECT_EQ(view.messages[0].second,
            "Cannot start the scan worker /data/DervikDataBas/Brolvek432.exe: No such file or directory ()");
  EXPECT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(controller->DispatchTotal(), 0);
  EXPECT_EQ(controller->DispatchedCount(), 3);
  // As the window: it stays running (no "OK" without a dispatch total) until Stop.
  DeliverReports();
  // Without a dispatch total the scan never reaches "OK", so only a stop, three grace ticks and
  // one refresh tick end it.
  for (int i = 0; i < 5; ++i) controller->ScanRefreshTick();
  EXPECT_TRUE(controller->ScanRunning());
  EXPECT_NE(controller->StatusText(), "OK");
  controller->StopScan();
  for (int i = 0; i < 3; ++i) controller->StopGraceTick();
  controller->ScanRefreshTick();
  EXPECT_FALSE(controller->ScanRunning());
  EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(ScanControllerTest, NoReportHandleNoWorkers) {
  // Handle 0 makes StartScan fail before any worker is launched; the error message mentions the
  // report.
  controller->SetReportHandle(0);
  EXPECT_EQ(controller->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Failed);
  EXPECT_TRUE(launcher.launches.empty());
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_NE(view.messages[0].second.find("report"), std::string::npos);
}

TEST_F(ScanControllerTest, NoStartInsideADispatch) {
  std::optional<StartOutcome> inner;
  // A start attempted from the second pause of a running dispatch returns Busy, and the outer
  // dispatch carries on with rows 0..4 of its own range.
  onSleep = [this, &inner](int call) {
    if (call == 2) inner = controller->StartScan("10.9.9.1", "10.9.9.9");
  };
  EXPECT_EQ(controller->StartScan("10.0.0.1", "10.0.0.5"), StartOutcome::Dispatched);
  EXPECT_EQ(inner, StartOutcome::Busy);
  EXPECT_EQ(launcher.LaunchedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(progress.Table[0].Address, "10.0.0.1");
  EXPECT_EQ(savedGroups.size(), 1u);
  // Once the dispatch is over a new start is taken.
  EXPECT_EQ(controller->StartScan("10.9.9.1", "10.9.9.2"), StartOutcome::Dispatched);
  EXPECT_EQ(progress.Table[0].Address, "10.9.9.1");
}

TEST_F(ScanControllerTest, ScanSpeedAndThreadRate) {
  struct Case { int scanDelay; int slept; };
  // ScanDelay is held within 0..100 for each pause: -50 becomes 0, 150 becomes 100, and 37 stays
  // 37.
  const Case cases[] = {{0, 0}, {100, 100}, {-50, 0}, {150, 100}, {37, 37}};
  for (const auto& c : cases) {
    sleeps.clear();
    options.ScanDelay = c.scanDelay;
    options.ThreadRate = 7;
    ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
    EXPECT_EQ(sleeps, std::vector<int>(2, c.slept)) << c.scanDelay;
    // ThreadRate 7 comes out as PausePasses 8 in every command.
    EXPECT_EQ(launcher.launches.back().command.PausePasses, 8);
    DeliverReports();
    // Each pass ends its scan before the next pass starts another one.
    TicksToCompletion();
  }
}

TEST_F(ScanControllerTest, ScrollingWhileRunningAndAfterCompletion) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    return row + ",Dead";
  };
  // A hundred addresses, all reported dead.
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Dispatched);
  DeliverReports();
  // The user moves the scroll bar while the scan runs: the grid no longer follows.
  controller->ScrollBarMoved(60);
  EXPECT_TRUE(controller->UserScrolled());
  controller->ScanRefreshTick();
  EXPECT_EQ(controller->ScrollValue(), 60);
  EXPECT_EQ(controller->FirstVisibleRow(), 35);
  EXPECT_EQ(controller->LastVisibleRow(), 60);
  // Two more ticks are enough here, because the tick just above already put up "OK".
  ASSERT_EQ(TicksToCompletion(), 2);

  // After completion a move redraws at once: value 40 shows rows 15..40, numbered 16. to 41.
  const int draws = view.draws;
  // After completion a move redraws immediately: value 40 shows rows 15..40, numbered "16." to
  // "41.".
  controller->ScrollBarMoved(40);
  EXPECT_EQ(view.draws, draws + 1);
  EXPECT_EQ(view.rows[0].No, "16.");
  EXPECT_EQ(view.rows[0].Address, "10.0.0.16");
  EXPECT_EQ(view.rows[25].No, "41.");
  // Values beyond the bounds are held within them, as a scroll bar does.
  controller->ScrollBarMoved(5000);
  EXPECT_EQ(controller->ScrollValue(), 99);
  controller->ScrollBarMoved(3);
  EXPECT_EQ(controller->ScrollValue(), 25);
  EXPECT_EQ(view.rows[0].No, "1.");
}

// With ten rows both ends of the scroll range are 9. Grid rows past the data, such as
// view.rows[10], are empty GridRow values.
TEST_F(ScanControllerTest, TenRowScanKeepsItsWindow) {
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.10"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_EQ(TicksToCompletion(), 3);
  EXPECT_EQ(view.scrollMinimum, 9);
  EXPECT_EQ(view.scrollMaximum, 9);
  controller->ScrollBarMoved(0);
  EXPECT_EQ(controller->FirstVisibleRow(), 0);
  EXPECT_EQ(controller->LastVisibleRow(), 9);
  EXPECT_EQ(view.rows[9].No, "10.");
  EXPECT_EQ(view.rows[10], GridRow{});
}

TEST_F(ScanControllerTest, FiltersKeepTheWholeScansCounters) {
  // 254 addresses, three of which answer.
  const std::set<int> answering = {5, 100, 200};
  launcher.answer = [&](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (answering.count(std::stoi(row))) return row + ",3,128,,";
    return row + ",Dead";
  };
  options.ScanDelay = 0;
  ASSERT_EQ(controller->StartScan("10.77.1.1", "10.77.1.254"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  const ScanTable snapshot = controller->Snapshot();
  ASSERT_EQ(snapshot.size(), 255u);

  // The active filter leaves 3 rows plus the empty record. Dispatched count and total become 3 and
  // the report count resets to 0, while the alive and dead counters keep the whole scan's 3 and
  // 251. The scroll range becomes 2..2.
  controller->ApplyFilter(ScanFilter::Active);
  ASSERT_EQ(progress.Table.size(), 4u);
  EXPECT_EQ(progress.Table[0].Address, "10.77.1.6");
  EXPECT_EQ(progress.Table[2].Address, "10.77.1.201");
  EXPECT_EQ(controller->DispatchedCount(), 3);
  EXPECT_EQ(controller->DispatchTotal(), 3);
  EXPECT_EQ(progress.ReportCount, 0);
  EXPECT_TRUE(controller->ScanFinished());
  EXPECT_EQ(view.scrollMinimum, 2);
  EXPECT_EQ(view.scrollMaximum, 2);
  EXPECT_EQ(view.rows[0].Ping, "3 ms");
  EXPECT_EQ(view.rows[2].No, "3.");
  EXPECT_EQ(view.rows[3], GridRow{});
  EXPECT_EQ(view.alive, "3") << "counters of the whole scan";
  EXPECT_EQ(view.dead, "251");

  controller->ApplyFilter(ScanFilter::Inactive);
  EXPECT_EQ(controller->DispatchedCount(), 251);
  for (int i = 0; i < 251; ++i) ASSERT_EQ(progress.Table[static_cast<std::size_t>(i)].PingTime, "Dead");
  EXPECT_EQ(view.alive, "3");

  // Showing all rows restores the 254 scan rows and the scroll range 25..253.
  controller->ApplyFilter(ScanFilter::All);
  EXPECT_EQ(Flat(progress.Table), Flat(snapshot));
  EXPECT_EQ(controller->DispatchedCount(), 254);
  EXPECT_EQ(view.scrollMinimum, 25);
  EXPECT_EQ(view.scrollMaximum, 253);
  EXPECT_EQ(Flat(controller->Snapshot()), Flat(snapshot)) << "filters never touch the snapshot";
}

TEST_F(ScanControllerTest, LateReportUnderAFilterIsCountedNotWrittenIntoAnotherRow) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (row == "1") return row + ",9,64,,";
    return row + ",Dead";
  };
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.4"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  // The table now shows scan rows 0, 2 and 3 at positions 0, 1 and 2.
  controller->ApplyFilter(ScanFilter::Inactive);  // rows 0, 2, 3 of the scan at 0, 1, 2
  const ScanTable shown = progress.Table;
  const int dead = progress.DeadCount;
  // The report names scan row 1, which is not shown, so no shown row is overwritten, but the dead
  // counter still goes up by one.
  controller->ApplyWorkerReport(*MakeWorkerReport("1,Dead"));  // the scan's row 1, not the shown one
  EXPECT_EQ(Flat(progress.Table), Flat(shown));
  EXPECT_EQ(progress.DeadCount, dead + 1);
}

TEST_F(ScanControllerTest, FilterWithoutACompletedScanLeavesTheRunningScanAlone) {
  launcher.answer = [](const std::string&, const std::string&) -> std::optional<std::string> { return std::nullopt; };
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.4"), StartOutcome::Dispatched);
  const ScanTable live = progress.Table;
  // A filter before completion has no snapshot to work from, so it leaves the running scan's table
  // and total alone, and later reports still land in their rows.
  controller->ApplyFilter(ScanFilter::Active);
  EXPECT_EQ(Flat(progress.Table), Flat(live));
  EXPECT_EQ(controller->DispatchTotal(), 4);
  controller->ApplyWorkerReport(*MakeWorkerReport("2,Dead"));
  EXPECT_EQ(progress.Table[2].PingTime, "Dead");
}

TEST_F(ScanControllerTest, FilterThatKeepsNothingLeavesTheGridAsItWas) {
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.4"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  const int draws = view.draws;
  const GridRows rows = view.rows;
  // A filter that keeps no rows draws nothing and leaves the grid as it was. The scan then no
  // longer counts as finished, so scrolling does not redraw until "All" brings the rows back.
  controller->ApplyFilter(ScanFilter::Active);  // every row is "Dead"
  EXPECT_EQ(view.draws, draws);
  EXPECT_EQ(view.rows, rows);
  EXPECT_FALSE(controller->ScanFinished());
  controller->ScrollBarMoved(0);
  EXPECT_EQ(view.draws, draws) << "scrolling no longer redraws";
  controller->ApplyFilter(ScanFilter::All);
  EXPECT_TRUE(controller->ScanFinished());
  EXPECT_EQ(controller->DispatchedCount(), 4);
}

TEST_F(ScanControllerTest, HoverOverTheStatusDelaysCompletion) {
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
  DeliverReports();
  controller->ScanRefreshTick();
  ASSERT_EQ(controller->StatusText(), "OK");
  // Replacing "OK" with this text, as a hover does, makes the next tick restore "OK" and count
  // nothing. Two further counted ticks are then needed.
  controller->SetStatusText(std::string(ProductWebsiteAddress));  // the mouse over Text2
  controller->ScanRefreshTick();
  EXPECT_EQ(controller->CompletionTicks(), 0);
  EXPECT_EQ(controller->StatusText(), "OK");
  controller->ScanRefreshTick();
  controller->ScanRefreshTick();
  EXPECT_FALSE(controller->ScanRunning());
}

TEST_F(ScanControllerTest, NoTickInsideATick) {
  ASSERT_EQ(controller->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
  DeliverReports();
  controller->ScanRefreshTick();
  ASSERT_EQ(controller->StatusText(), "OK");
  // Timer1 fires while the tick lets events run: that tick must not count.
  int nested = 0;
  // The zero-delay shot runs while the outer tick lets events through. The nested tick is ignored,
  // so only the outer tick counts: 1, not 2.
  QTimer::singleShot(0, controller.get(), [&] {
    ++nested;
    controller->ScanRefreshTick();
  });
  controller->ScanRefreshTick();
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(controller->CompletionTicks(), 1);
  EXPECT_TRUE(controller->ScanRunning());
}

TEST_F(ScanControllerTest, SnapshotIsTakenAfterTheCompletionLookups) {
  int lookups = 0;
  ScanControllerConfig config;
  config.Sleep = [](int) {};
  config.DriveTimers = false;
  // The lookups run once, at completion and before the snapshot is copied, so the MAC written here
  // appears in the snapshot.
  config.RunCompletionLookups = [&] {
    ++lookups;
    progress.Table[1].MacAddress = "00-14-BF-3A-2C-11";  // as the MAC lookups fill it
  };
  ScanController scanner(launcher, view, process, progress, options, config);
  scanner.SetReportHandle(kHandle);
  launcher.controller = &scanner;
  ASSERT_EQ(scanner.StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  for (int i = 0; i < 3; ++i) scanner.ScanRefreshTick();
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(scanner.Snapshot()[1].MacAddress, "00-14-BF-3A-2C-11");
}

TEST_F(ScanControllerTest, ScanStartedDuringTheLookupsKeepsItsOwnSnapshot) {
  ScanController* scanner = nullptr;
  ScanControllerConfig config;
  config.Sleep = [](int) {};
  config.DriveTimers = false;
  bool startedInside = false;
  // A second start from inside the lookups is accepted. The first scan's snapshot stays the single
  // empty record instead of taking the new scan's partial table, and the live table now belongs to
  // the new scan.
  config.RunCompletionLookups = [&] {
    if (startedInside) return;
    startedInside = true;
    scanner->StartScan("10.5.5.1", "10.5.5.2");  // Start is enabled while the lookups run
  };
  ScanController owner(launcher, view, process, progress, options, config);
  scanner = &owner;
  owner.SetReportHandle(kHandle);
  launcher.controller = &owner;
  ASSERT_EQ(owner.StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  for (int i = 0; i < 3; ++i) owner.ScanRefreshTick();
  ASSERT_TRUE(startedInside);
  EXPECT_TRUE(owner.ScanRunning()) << "the second scan runs";
  EXPECT_EQ(Flat(owner.Snapshot()), Flat(ScanTable(1))) << "not the new scan's partial table";
  EXPECT_EQ(progress.Table[0].Address, "10.5.5.1");
}

TEST_F(ScanControllerTest, TimersRunWhenDriven) {
  ScanControllerConfig config;
  config.Sleep = [](int) {};
  // DriveTimers is left at its default here. After the stop, the timers alone end the scan, within
  // at most 400 waits of 50 ms.
  ScanController driven(launcher, view, process, progress, options, config);
  driven.SetReportHandle(kHandle);
  launcher.controller = &driven;
  ASSERT_EQ(driven.StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
  EXPECT_TRUE(driven.RefreshTimerOn());
  driven.StopScan();
  EXPECT_TRUE(driven.GraceTimerOn());
  // Completes by itself, from Timer1 (bounded wait, no assertion on how long it takes).
  for (int i = 0; i < 400 && driven.ScanRunning(); ++i) WaitEvents(50);
  EXPECT_FALSE(driven.ScanRunning());
  EXPECT_FALSE(driven.RefreshTimerOn());
}

TEST_F(ScanControllerTest, DestroyedDuringTheDispatch) {
  onSleep = [this](int call) {
    // The reset is queued in the third pause and runs while StartScan is still dispatching;
    // StartScan returns Abandoned. Reports queued for the destroyed controller are dropped with
    // it.
    if (call == 3) QTimer::singleShot(0, [this] { controller.reset(); });
  };
  EXPECT_EQ(controller->StartScan("10.0.0.1", "10.0.0.50"), StartOutcome::Abandoned);
  EXPECT_FALSE(controller);
  EXPECT_LE(launcher.launches.size(), 3u);
}

// ---------------------------------------------------------------------------------------
// The real launcher, with a small script in place of the worker.

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/korvane-launch-XXXXXX";
    // mkdtemp replaces the XXXXXX in the buffer and returns that buffer; path copies it before the
    // buffer goes out of scope.
    path = ::mkdtemp(name);
  }
  // Removes the directory and everything the test wrote into it.
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

// Reads the whole file; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProcessWorkerLauncher, StartsDetachedAndLeavesNoZombie) {
  TempDir dir;
  const std::string script = dir.path + "/worker.sh";
  {
    std::ofstream out(script);
    // Its pid, process group, input and output, and its one argument.
    out << "#!/bin/sh\n"
           "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1)\n"
           "{ echo $$; cut -d' ' -f5 /proc/$$/stat; echo \"$in\"; echo \"$out\"; "
           "echo \"$1\"; } > \"" << dir.path << "/out.tmp\"\n"
           "mv \"" << dir.path << "/out.tmp\" \"" << dir.path << "/out\"\n";
  }
  // Without execute permission the launcher could not run the script.
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  ProcessWorkerLauncher launcher;
  const Status launched = launcher.LaunchWorker(script, "7,10.0.0.1,0,,,,,350");
  ASSERT_TRUE(launched.ok()) << launched.error();
  // Right after the launch the child is counted as not yet reaped; the loop waits up to 500 x 20
  // ms for it to be collected.
  EXPECT_EQ(launcher.Unreaped(), 1);
  for (int i = 0; i < 500 && launcher.Unreaped() > 0; ++i) WaitEvents(20);
  EXPECT_EQ(launcher.Unreaped(), 0);

  std::istringstream lines(ReadFile(dir.path + "/out"));
  std::string pid, group, input, output, argument;
  std::getline(lines, pid);
  std::getline(lines, group);
  std::getline(lines, input);
  std::getline(lines, output);
  std::getline(lines, argument);
  EXPECT_EQ(argument, "7,10.0.0.1,0,,,,,350");
  EXPECT_EQ(group, pid) << "a process group of its own";
  EXPECT_EQ(input, "/dev/null");
  EXPECT_EQ(output, "/dev/null");
  ASSERT_FALSE(pid.empty());
  // Once the child has been reaped, its /proc entry is gone.
  EXPECT_NE(::access(("/proc/" + pid).c_str(), F_OK), 0) << "reaped, not left a zombie";
}

// A missing worker file fails with the system's error text and the path, and leaves nothing to
// reap.
TEST(ProcessWorkerLauncher, MissingWorkerFileIsAFailure) {
  ProcessWorkerLauncher launcher;
  const Status launched = launcher.LaunchWorker("/nonexistent/korvane/Brolvek432.exe", "1,10.0.0.1,0,,,,,350");
  EXPECT_FALSE(launched.ok());
  EXPECT_NE(launched.error().find("No such file or directory"), std::string::npos) << launched.error();
  EXPECT_NE(launched.error().find("/nonexistent/korvane/Brolvek432.exe"), std::string::npos) << launched.error();
  EXPECT_EQ(launcher.Unreaped(), 0);
}

}  // namespace
}  // namespace korvane
