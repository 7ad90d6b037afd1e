// The scan session as a front end drives it, through its seams only: a fake launcher
// that answers as workers do (a report per address, sent to the handle on its command
// line through the real report socket), a view that records what it is told, a clock the
// test sets, a lookup runner that plays a neighbour table, and timers the test ticks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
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

#include "core/address_rules.h"
#include "core/echo_status.h"
#include "core/worker_command.h"
#include "monitor/engine/ping_session.h"
#include "platform/process/event_yield.h"
#include "platform/net/report_socket.h"
#include "scanner/engine/scan_session.h"
#include "scanner/engine/worker_launcher.h"
#include "scanner/present/scan_grid_presenter.h"
#include "tests/engine/fakes.h"
#include "tests/engine/session_settle.h"
#include "tests/engine/sweep_fakes.h"
#include "tests/support/scan_rows.h"

namespace korvane {
namespace {

using testing_support::Flat;

// Starts nothing: remembers each command line and, as a worker would, sends one report
// per address to the handle the command line names.
class AnsweringLauncher : public WorkerLauncher {
 public:
  struct Launch {
    std::string path;
    std::string commandLine;
    WorkerCommand command;
  };
  std::vector<Launch> launches;
  // Report text for an address and its row; nullopt: the worker never reports.
  std::function<std::optional<std::string>(const std::string& address, const std::string& row)> answer =
      [](const std::string&, const std::string& row) -> std::optional<std::string> { return row + ",Dead"; };
  int failAtLaunch = -1;  // 0-based index of a launch that fails

  Result<LaunchId> LaunchWorker(const std::string& path, const std::string& commandLine) override {
    if (static_cast<int>(launches.size()) == failAtLaunch)
      return Fail("Cannot start the scan worker " + path + ": No such file or directory");
    auto command = ParseWorkerCommand(commandLine);
    EXPECT_TRUE(command) << commandLine;
    launches.push_back({path, commandLine, command.value_or(WorkerCommand{})});
    for (const auto& slot : launches.back().command.Slots) {
      if (slot.Address.empty()) continue;
      if (auto text = answer(slot.Address, slot.Row)) Send(*text);
    }
    return static_cast<LaunchId>(launches.size());
  }

  // The worker of launch `index` (0-based) has ended; `clean`: with status 0.
  void End(std::size_t index, bool clean) { TellEnded(static_cast<LaunchId>(index + 1), clean); }

  // A report from a worker of this scan, sent now.
  void Send(const std::string& text) const {
    const Status sent = SendWorkerReport(launches.at(0).command.Handle, text);
    EXPECT_TRUE(sent) << sent.error();
  }

  std::vector<int> LaunchedRows() const {
    std::vector<int> rows;
    for (const auto& l : launches)
      for (const auto& s : l.command.Slots)
        if (!s.Address.empty()) rows.push_back(std::stoi(s.Row));
    return rows;
  }
};

class RecordingScanView : public ScanView {
 public:
  std::vector<std::string> statuses;
  std::vector<bool> enabled;
  int scrollMinimum = 0, scrollMaximum = 0, scrollValue = 0;
  GridRows rows{};
  int draws = 0;
  std::string alive, separator, dead;
  std::vector<std::pair<ScanMessageIcon, std::string>> messages;
  std::vector<std::string> failures;  // ShowFailure, in order
  ScanCounts progress;
  std::vector<ScanPhase> phases;
  bool statusIsLink = false;
  std::vector<ScanProgressView> progressShown;  // ShowProgress, in order
  GridSort sort;

  void ShowStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetStatusIsLink(bool link) override { statusIsLink = link; }
  void ShowProgress(const ScanProgressView& p) override { progressShown.push_back(p); }
  void ShowSort(GridSort s) override { sort = s; }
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
  void ShowFailure(const std::string& description) override { failures.push_back(description); }

  std::string Status() const { return statuses.empty() ? std::string() : statuses.back(); }
  bool Running() const {
    return !phases.empty() && (phases.back() == ScanPhase::Dispatching || phases.back() == ScanPhase::Collecting);
  }
  int Completions() const { return static_cast<int>(std::count(phases.begin(), phases.end(), ScanPhase::Completed)); }
};

// An IPv4 entry of the kernel's neighbour table; `mac` as "aa:bb:cc:dd:ee:ff".
Neighbour NeighbourAt(const std::string& address, const std::string& mac,
                      NeighbourState state = NeighbourState::Reachable) {
  Neighbour n;
  n.Address = TargetAddress(address).value();
  n.InterfaceIndex = 2;
  n.InterfaceName = "eth0";
  n.State = state;
  for (std::size_t at = 0; at + 1 < mac.size(); at += 3)
    n.LinkAddress.push_back(static_cast<std::uint8_t>(std::stoul(mac.substr(at, 2), nullptr, 16)));
  return n;
}

// Lets reports that were sent arrive (bounded).
void DeliverReports() { YieldEvents(50); }

// Runs the event loop for `ms` milliseconds.
void WaitEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

constexpr std::int32_t kStartSecond = 12 * 3600 + 34 * 60 + 56;

class ScanSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime.isValid());
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    Make();
  }
  void TearDown() override {
    grid.reset();
    session.reset();
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  // A session as the window builds it; `timersSwitched`: the test ticks the timers.
  void Make(bool hookReports = true, bool timersSwitched = true) {
    ScanSessionConfig config;
    config.Scan.WorkerFolder = "/run/user/0/korvane";
    config.Scan.SaveNewGroup = [this](const std::string& entry) { savedGroups.push_back(entry); };
    config.Scan.Sleep = [this](int ms) {
      sleeps.push_back(ms);
      if (onSleep) onSleep(static_cast<int>(sleeps.size()));
    };
    config.Scan.SecondOfDay = [this] { return now; };
    config.Scan.NowMs = [this] { return nowMs; };
    if (timersSwitched) config.Scan.SwitchTimer = [this](ScanTimer timer, bool on) { timers[timer] = on; };
    config.Lookups.ReadNeighbours = [this]() -> Result<std::vector<Neighbour>> {
      ++lookupRuns;
      if (onLookup) onLookup();
      if (!neighbours) return Fail("cannot open a netlink socket: Permission denied");
      return *neighbours;
    };
    config.Lookups.LocalHostAddress = [this] { return localAddress; };
    config.Scan.NewSweepSocket = [this] {
      ++sweepSockets;
      return std::make_unique<testing::FakeSweepSocket>(sweepNet);
    };
    // The sweep's timer is the test's: it calls SweepTick as it moves the sweep's clock.
    config.Scan.SwitchSweepTimer = [this](std::optional<int> ms) { sweepArmed = ms; };
    config.Scan.SweepLookUpLive = [](const IpAddress& address) {
      return SweepLiveInfo{"host-" + address.ToString(), "00-0C-29-00-00-01"};
    };
    config.Lookups.LocalMac = [](const std::string&) { return std::optional<std::string>("00-0C-29-4F-8E-35"); };
    grid.reset();
    session = std::make_unique<ScanSession>(launcher, process, options, std::move(config));
    grid = std::make_unique<ScanGridPresenter>(*session, view, [this] { return nowMs; });
    // What korvane-cli reads: the counters and the phases.
    QObject::connect(session.get(), &ScanSession::ProgressChanged,
                     [this](const ScanCounts& counts) { view.progress = counts; });
    QObject::connect(session.get(), &ScanSession::PhaseChanged, [this](ScanPhase phase) { view.phases.push_back(phase); });
    if (hookReports) {
      const Status hooked = session->HookReports();
      ASSERT_TRUE(hooked) << hooked.error();
    }
  }

  // Ticks until the scan completes; returns the number of ticks (bounded).
  int TicksToCompletion(int limit = 10) {
    for (int tick = 1; tick <= limit; ++tick) {
      session->ScanRefreshTick();
      DeliverReports();
      if (!view.Running()) return tick;
    }
    return -1;
  }

  // A report that comes after the scan's completion, and a redraw (the scroll bar moved
  // to where it is).
  void LateReport(const std::string& text) {
    launcher.Send(text);
    DeliverReports();
    grid->ScrollBarMoved(view.scrollValue);
  }

  QTemporaryDir runtime;
  AnsweringLauncher launcher;
  RecordingScanView view;
  ProcessState process;
  ScanOptions options;
  std::vector<std::string> savedGroups;
  std::vector<int> sleeps;
  std::function<void(int)> onSleep;
  std::int32_t now = kStartSecond;
  std::int64_t nowMs = 1000000;  // the steady clock
  std::map<ScanTimer, bool> timers;
  std::optional<std::vector<Neighbour>> neighbours;  // the kernel's table; none: it cannot be read
  std::function<void()> onLookup;
  std::string localAddress;  // none: no caption at the end
  int lookupRuns = 0;
  std::shared_ptr<testing::FakeSweepState> sweepNet = std::make_shared<testing::FakeSweepState>();
  int sweepSockets = 0;
  std::optional<int> sweepArmed;  // what the sweep last set its timer to
  std::unique_ptr<ScanSession> session;
  std::unique_ptr<ScanGridPresenter> grid;  // the window's presenter
};

// What korvane-cli listens to, without a presenter: the events of a run in their order,
// each counted result as figures, and why the scan ended.
TEST_F(ScanSessionTest, EventsTellTheRunWithoutAWindow) {
  grid.reset();
  std::vector<std::string> events;
  std::vector<ScanResult> results;
  QObject::connect(session.get(), &ScanSession::Preparing, [&] { events.push_back("preparing"); });
  QObject::connect(session.get(), &ScanSession::TableReady, [&](int rows) { events.push_back("rows " + std::to_string(rows)); });
  QObject::connect(session.get(), &ScanSession::RowReported, [&](const ScanResult& r) {
    events.push_back("row " + std::to_string(r.Row));
    results.push_back(r);
  });
  QObject::connect(session.get(), &ScanSession::Finished, [&](ScanEnd end) {
    events.push_back(end == ScanEnd::AllReported ? "all reported" : end == ScanEnd::Stopped ? "stopped" : "no address");
  });
  QObject::connect(session.get(), &ScanSession::LookupsDone, [&](std::int32_t s) { events.push_back("lookups " + std::to_string(s)); });
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (row == "1") return row + ",7,64,host-b,00-11-22-33-44-55";
    if (row == "2") return std::nullopt;
    return row + ",Dead";
  };
  neighbours.emplace();
  localAddress = "10.0.0.1";
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  now = kStartSecond + 5;
  session->StopScan();
  for (int i = 0; i < 3; ++i) session->StopGraceTick();
  ASSERT_EQ(TicksToCompletion(), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"preparing", "rows 3", "row 0", "row 1", "stopped", "lookups 5"}));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].Outcome, ScanOutcome::Dead);
  EXPECT_EQ(results[0].Address, "10.0.0.1");
  EXPECT_EQ(results[1].Outcome, ScanOutcome::Alive);
  EXPECT_EQ(results[1].RttUs, 7000) << "a worker tells whole milliseconds";
  EXPECT_EQ(results[1].Ttl, 64);
  EXPECT_EQ(results[1].Via, "echo");
  EXPECT_EQ(results[1].Name, "host-b");
  EXPECT_EQ(results[1].Mac, "00-11-22-33-44-55");
  EXPECT_EQ(view.phases.back(), ScanPhase::Completed);
  EXPECT_TRUE(view.statuses.empty()) << "no presenter, nothing drawn";

  // A second start makes a new run: the first one's table and snapshot are gone.
  events.clear();
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> { return row + ",Dead"; };
  ASSERT_EQ(session->StartScan("10.0.0.9", "10.0.0.9"), StartOutcome::Dispatched);
  EXPECT_EQ(Flat(session->Snapshot()), Flat(ScanTable(1)));
  DeliverReports();
  ASSERT_EQ(TicksToCompletion(), 3);
  EXPECT_EQ(events.front(), "preparing");
  EXPECT_EQ(events.back(), "all reported") << "no row for this machine: no lookups caption";
  ASSERT_EQ(session->Snapshot().size(), 2u);
  EXPECT_EQ(session->Snapshot()[0].Address, "10.0.0.9");
}

TEST_F(ScanSessionTest, WorkerScanIsTheDefaultAndOpensNoSweepSocket) {
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  EXPECT_EQ(launcher.launches.size(), 3u);
  EXPECT_EQ(sweepSockets, 0);
}

// The sweep fills the same table, counters, grid and snapshot as workers do, and the
// completion's lookups run after it; no worker starts.
TEST_F(ScanSessionTest, SweepRowsLandInTheTableWithTheirReasons) {
  options.FastSweep = true;
  options.SweepRate = 5000;
  sweepNet->autoReply[0x0A000001] = 0;
  sweepNet->autoReply[0x0A000002] = 0;
  sweepNet->sendErrors[0x0A000003] = EchoStatus::DestNetUnreachable;
  sweepNet->autoError[0x0A000004] = EchoStatus::DestHostUnreachable;  // 10.0.0.5 stays silent
  neighbours = std::vector<Neighbour>{NeighbourAt("10.0.0.5", "00:1a:2b:3c:4d:5e")};
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.5"), StartOutcome::Dispatched);
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_EQ(sweepSockets, 1);
  // The silent row takes its time-out twice (2 s of the sweep's clock); Timer1 ticks
  // meanwhile, and the live rows' lookups come back through the event loop.
  int ticks = 0;
  for (; ticks < 1000 && view.Running(); ++ticks) {
    sweepNet->nowNs += 10'000'000;
    session->SweepTick();
    DeliverReports();
    session->ScanRefreshTick();
  }
  ASSERT_FALSE(view.Running()) << "the sweep never completed";
  EXPECT_EQ(view.Completions(), 1);
  EXPECT_EQ(view.progress, (ScanCounts{0, 2, 3}));
  EXPECT_EQ(lookupRuns, 1) << "the completion's neighbour table";
  const ScanTable& snap = session->Snapshot();
  ASSERT_EQ(snap.size(), 6u);
  struct Row {
    const char* ping;
    const char* host;
    const char* mac;
    const char* ttl;
    const char* reason;
  };
  const Row expected[] = {
      {"0", "host-10.0.0.1", "00-0C-29-00-00-01", "64", ""},
      {"0", "host-10.0.0.2", "00-0C-29-00-00-01", "64", ""},
      {"Dead", "", "", "", "network unreachable"},
      {"Dead", "", "", "", "host unreachable"},
      {"Dead", "", "00-1A-2B-3C-4D-5E", "", "timeout"},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(snap[i].Address, "10.0.0." + std::to_string(i + 1));
    EXPECT_EQ(snap[i].PingTime, expected[i].ping) << i;
    EXPECT_EQ(snap[i].HostName, expected[i].host) << i;
    EXPECT_EQ(snap[i].MacAddress, expected[i].mac) << i;
    EXPECT_EQ(snap[i].Ttl, expected[i].ttl) << i;
    EXPECT_EQ(snap[i].Reason, expected[i].reason) << i;
  }
  EXPECT_EQ(sweepNet->SentTo(0x0A000005), 2) << "one retry for the silent address";
  EXPECT_EQ(sweepNet->SentTo(0x0A000001), 1);
  EXPECT_EQ(view.rows[0].Ping, "0 ms");
  EXPECT_EQ(view.rows[4].Ping, "Dead");
  // The grid rows carry the reasons, for their tool tips; the silent row whose MAC the
  // neighbour table knows says that it answers ARP instead.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(view.rows[i].Reason, expected[i].reason) << i;
  EXPECT_EQ(view.rows[4].Reason, "answers ARP (MAC 00-1A-2B-3C-4D-5E), ignores ping");
}

// Reports that reach the scan's socket for rows the sweep has not sent yet (from a
// worker of an earlier scan) still count; a stop then counts down from the rows in
// flight, and never below 0.
TEST_F(ScanSessionTest, StopDuringASweepNeverCountsBelowZero) {
  options.FastSweep = true;
  options.SweepRate = 1;  // one echo a second, on a clock that does not move here
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.5"), StartOutcome::Dispatched);
  session->SweepTick();
  ASSERT_EQ(sweepNet->sent.size(), 1u);
  for (const char* text : {"3,Dead", "4,Dead"}) {
    const Status sent = SendWorkerReport(session->ReportHandle(), text);
    ASSERT_TRUE(sent) << sent.error();
  }
  DeliverReports();
  ASSERT_EQ(view.progress.Dead, 2);
  grid->StopScan();
  EXPECT_EQ(view.progress.Remaining, 0);
}

TEST_F(ScanSessionTest, SweepWithoutASocketSaysWhyAndSendsNothing) {
  options.FastSweep = true;
  sweepNet->openError = "Korvane cannot open an ICMP socket: run it as root.";
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Failed);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].second, sweepNet->openError);
  EXPECT_TRUE(sweepNet->sent.empty());
  EXPECT_TRUE(launcher.launches.empty());
}

TEST_F(ScanSessionTest, CompletesOnTheSecondTickThatSeesOK) {
  // Every third address answers, the others are silent.
  launcher.answer = [](const std::string& address, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) % 3 == 0) return row + ",2,64,host-" + address + ",";
    return row + ",Dead";
  };
  EXPECT_EQ(session->StartScan(" 10.0.0.1", "10.0.0.30 "), StartOutcome::Dispatched);
  EXPECT_EQ(process.ReportMode, ReportMode::Scan);
  EXPECT_EQ(savedGroups, std::vector<std::string>{"10.0.0.1" + std::string(40, ' ') + "10.0.0.30"});
  EXPECT_EQ(view.enabled, std::vector<bool>{false});
  EXPECT_EQ(view.phases, (std::vector<ScanPhase>{ScanPhase::Dispatching, ScanPhase::Collecting}));

  // Two triples, then one worker per row; every row handed out once, in order, each
  // with the handle of the session's report socket.
  ASSERT_EQ(launcher.launches.size(), 26u);
  const std::string handle = launcher.launches[0].command.HandleText;
  EXPECT_EQ(launcher.launches[0].commandLine, handle + ",10.0.0.1,0,10.0.0.2,1,10.0.0.3,2,350");
  EXPECT_EQ(launcher.launches[2].commandLine, handle + ",10.0.0.7,6,,,,,350");
  EXPECT_EQ(launcher.launches[0].path, "/run/user/0/korvane/Brolvek432.exe");
  std::vector<int> expectedRows(30);
  for (int i = 0; i < 30; ++i) expectedRows[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(launcher.LaunchedRows(), expectedRows);
  EXPECT_EQ(sleeps, std::vector<int>(30, 10)) << "ScanDelay after every address";

  DeliverReports();
  EXPECT_EQ(view.progress, (ScanCounts{0, 10, 20})) << "30 reports: 10 alive, 20 dead, none to come";
  EXPECT_EQ(view.Status(), "0") << "the count-down";
  EXPECT_EQ(Flat(session->Snapshot()), Flat(ScanTable(1))) << "nothing to export before completion";

  session->ScanRefreshTick();  // draws the grid and puts up "OK": all 30 dispatched rows reported
  EXPECT_EQ(view.Status(), "OK");
  EXPECT_EQ(view.alive, "10");
  EXPECT_EQ(view.dead, "20");
  EXPECT_EQ(view.separator, "/");
  session->ScanRefreshTick();  // first tick that sees "OK"
  EXPECT_TRUE(view.Running());
  EXPECT_EQ(view.Completions(), 0);
  EXPECT_TRUE(timers[ScanTimer::Refresh]);
  session->ScanRefreshTick();  // the second one completes the scan
  EXPECT_FALSE(view.Running());
  EXPECT_EQ(view.phases.back(), ScanPhase::Completed);
  EXPECT_FALSE(timers[ScanTimer::Refresh]);
  EXPECT_EQ(view.enabled.back(), true);
  EXPECT_EQ(view.Completions(), 1);
  EXPECT_EQ(view.Status(), std::string(ProductWebsiteAddress));

  // The snapshot: the 30 rows as reported, then the empty row.
  ScanTable expected;
  for (int i = 0; i < 30; ++i) {
    const std::string address = "10.0.0." + std::to_string(i + 1);
    expected.push_back(i % 3 == 0 ? ScanRecord{address, "2", "host-" + address, "", "64"}
                                  : ScanRecord{address, "Dead", "", "", ""});
  }
  expected.emplace_back();
  EXPECT_EQ(Flat(session->Snapshot()), Flat(expected));

  // The grid follows the newest row: rows 4..29 (numbered 5. to 30.).
  EXPECT_EQ(view.scrollMinimum, 25);
  EXPECT_EQ(view.scrollMaximum, 29);
  EXPECT_EQ(view.scrollValue, 29);
  EXPECT_EQ(view.rows[0].No, "5.");
  EXPECT_EQ(view.rows[25].No, "30.");
  EXPECT_EQ(view.rows[25].Address, "10.0.0.30");
  EXPECT_EQ(view.rows[2].Ping, "2 ms");  // row 6
  EXPECT_EQ(view.rows[2].Colour, RowColour::Alive);
  EXPECT_EQ(view.rows[0].Colour, RowColour::Dead);

  // A further tick does nothing: the scan is over. Scrolling now redraws at once.
  const int draws = view.draws;
  session->ScanRefreshTick();
  EXPECT_EQ(view.draws, draws);
  EXPECT_EQ(view.Completions(), 1);
  grid->ScrollBarMoved(29);
  EXPECT_EQ(view.draws, draws + 1);
}

TEST_F(ScanSessionTest, CaptionTimesTheScanFromItsStart) {
  neighbours.emplace();
  localAddress = "10.0.0.2";  // this machine's row gets its MAC, then the caption comes
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  now = kStartSecond + 42;
  DeliverReports();
  ASSERT_EQ(TicksToCompletion(), 3);
  EXPECT_EQ(view.Status(), "Scanning finished:   42  Second    ");
  EXPECT_EQ(session->Snapshot()[1].MacAddress, "00-0C-29-4F-8E-35");
}

// Workers that end, or never end, without reporting cannot hang the scan: the row a
// worker was on is closed as "Lost" a second after it is seen to end unclean; rows a copy
// may hold wait until a worker's life is over. Then the scan completes, well within a
// worker's life and the grace period after the last start.
TEST_F(ScanSessionTest, LostWorkersCannotHangTheScan) {
  // Launch 0 (rows 0-2): a reply on row 0, its copy for rows 1-2 never reports.
  // Launch 1 (rows 3-5): killed on row 3. Launch 3 (row 7): ends with status 1, silent.
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    const int r = std::stoi(row);
    if (r == 0) return row + ",1,64,,";
    if ((r >= 1 && r <= 5) || r == 7) return std::nullopt;
    return row + ",Dead";
  };
  const std::int64_t start = nowMs;
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.30"), StartOutcome::Dispatched);
  ASSERT_EQ(launcher.launches.size(), 26u);
  ASSERT_EQ(launcher.launches[3].command.Slots[0].Row, "7");
  DeliverReports();
  launcher.End(0, true);   // clean: rows 1 and 2 are its copy's
  launcher.End(1, false);  // killed
  launcher.End(3, false);
  launcher.End(2, true);   // an ordinary end after its report
  nowMs += 500;
  session->ScanRefreshTick();
  EXPECT_EQ(view.progress.Lost, 0) << "its last reports may still be on their way";

  nowMs += 600;
  session->ScanRefreshTick();
  EXPECT_EQ(view.progress, (ScanCounts{4, 1, 23, 0, 2})) << "rows 3 and 7 lost; 1, 2, 4, 5 may still come";
  for (int i = 0; i < 6; ++i) {
    nowMs += 1000;
    session->ScanRefreshTick();
  }
  EXPECT_TRUE(view.Running());
  EXPECT_EQ(view.progress.Lost, 2) << "only the row a worker was on; the rest may be its copy's";

  nowMs = start + WorkerLifeSeconds * 1000;  // the last worker's life is over
  const int ticks = TicksToCompletion();
  ASSERT_GT(ticks, 0);
  EXPECT_LE(ticks, 3);
  EXPECT_EQ(view.progress, (ScanCounts{0, 1, 23, 0, 6}));
  const ScanTable& result = session->Snapshot();
  for (int r : {1, 2, 3, 4, 5, 7}) EXPECT_EQ(result[static_cast<std::size_t>(r)].PingTime, "Lost") << r;
  EXPECT_EQ(result[0].PingTime, "1");
  EXPECT_EQ(result[6].PingTime, "Dead");
  EXPECT_EQ(view.alive, "1");
  EXPECT_EQ(view.dead, "23") << "a lost row is no reply and no Dead";

  // The grid shows them apart; a filter keeps them out of Active and Inactive.
  grid->ScrollBarMoved(25);
  EXPECT_EQ(view.rows[3].Ping, "Lost");
  EXPECT_EQ(view.rows[3].Colour, RowColour::Lost);
  EXPECT_EQ(view.rows[6].Colour, RowColour::Dead);
  grid->ApplyFilter(ScanFilter::Active);
  EXPECT_EQ(view.rows[0].Address, "10.0.0.1");
  EXPECT_EQ(view.rows[1].Address, "");
  grid->ApplyFilter(ScanFilter::Inactive);
  for (const GridRow& row : view.rows) EXPECT_NE(row.Ping, "Lost");

  // A report that comes after all is ignored: the row was closed.
  LateReport("4,Dead");
  EXPECT_EQ(view.progress.Ignored, 1);
}

// A ping started in the main window while a scan runs takes none of the scan's reports:
// they reach the scanner's own socket and fill its rows, whichever window started last.
TEST_F(ScanSessionTest, APingStartedDuringTheScanTakesNoReports) {
  // Reports of 60 rows come only after the ping has started: every fourth row answers.
  std::vector<std::string> pending;
  launcher.answer = [&pending](const std::string&, const std::string& row) -> std::optional<std::string> {
    pending.push_back(std::stoi(row) % 4 == 0 ? row + ",3,64,host-" + row + ",00-11-22-33-44-55" : row + ",Dead");
    return std::nullopt;
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.60"), StartOutcome::Dispatched);
  ASSERT_EQ(pending.size(), 60u);

  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  testing::RecordingView pingView;
  resolver.names["lab-host-1.lab.test"] = "127.0.0.1";
  PingSession ping(probe, resolver, pingView, process);
  ping.StartPingSession("lab-host-1.lab.test");
  ASSERT_TRUE(testing::Settle(ping));  // the name's lookup answers
  DeliverReports();
  ASSERT_TRUE(ping.SessionRunning());
  ASSERT_EQ(process.ReportMode, ReportMode::Ping);
  ASSERT_EQ(process.SessionHostText, "lab-host-1.lab.test");

  // Sent a few at a time: the socket queue is short, and this thread also receives.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    launcher.Send(pending[i]);
    if (i % 4 == 3) DeliverReports();
  }
  DeliverReports();
  EXPECT_EQ(view.progress, (ScanCounts{0, 15, 45})) << "every row answered";
  EXPECT_EQ(view.Status(), "0");
  EXPECT_GT(TicksToCompletion(), 0) << "completes without Stop and the grace period";
  EXPECT_EQ(view.Completions(), 1);
  const ScanTable& result = session->Snapshot();
  ASSERT_EQ(result.size(), 61u);
  for (std::size_t r = 0; r < 60; ++r) {
    EXPECT_EQ(result[r].PingTime, r % 4 == 0 ? "3" : "Dead") << r;
    EXPECT_EQ(result[r].HostName, r % 4 == 0 ? "host-" + std::to_string(r) : "") << r;
  }
  EXPECT_EQ(process.SessionHostText, "lab-host-1.lab.test") << "the ping's host text is untouched";
  EXPECT_TRUE(ping.SessionRunning());
  ping.StopPingSession();
}

// Junk datagrams and repeats from the same user cannot end a scan early.
TEST_F(ScanSessionTest, ReportsForNoRowOrARepeatedRowDoNotCount) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) < 20) return row + ",Dead";
    return std::nullopt;
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.30"), StartOutcome::Dispatched);
  // Sent a few at a time: the socket queue is short, and this thread also receives.
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) texts.push_back(std::to_string(i % 20) + ",Dead");  // repeats
  for (const char* junk : {"30,Dead", "999,1,64,,", "x,Dead", "", "-1,Dead"}) texts.push_back(junk);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    launcher.Send(texts[i]);
    if (i % 4 == 3) DeliverReports();
  }
  DeliverReports();
  for (int i = 0; i < 4; ++i) session->ScanRefreshTick();
  EXPECT_TRUE(view.Running());
  EXPECT_EQ(view.progress, (ScanCounts{10, 0, 20, 45, 0}));
  EXPECT_NE(view.Status(), "OK");
  for (int r = 20; r < 30; ++r) {
    launcher.Send(std::to_string(r) + ",Dead");
    if (r % 4 == 3) DeliverReports();
  }
  DeliverReports();
  EXPECT_GT(TicksToCompletion(), 0);
  EXPECT_EQ(view.progress, (ScanCounts{0, 0, 30, 45, 0}));
}

// Ends a scan that still waits for reports the way Stop does: after the grace period.
void StopAndWaitOutGrace(ScanSession& session, ScanGridPresenter& grid) {
  grid.StopScan();
  for (int i = 0; i < 3; ++i) session.StopGraceTick();
}

TEST_F(ScanSessionTest, ReportsAfterCompletionChangeTheTableNotTheSnapshot) {
  // Row 2 is still out when the scan is stopped.
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (row == "2") return std::nullopt;
    return row + ",1,64,,";
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.5"), StartOutcome::Dispatched);
  DeliverReports();
  StopAndWaitOutGrace(*session, *grid);
  ASSERT_EQ(TicksToCompletion(), 1);
  const ScanTable snapshot = session->Snapshot();
  EXPECT_EQ(snapshot[1].PingTime, "1");
  EXPECT_EQ(snapshot[2].PingTime, "");

  LateReport("2,Dead");
  EXPECT_EQ(view.rows[2].Ping, "Dead") << "the live table has it";
  EXPECT_EQ(Flat(session->Snapshot()), Flat(snapshot));
  EXPECT_EQ(session->Snapshot()[2].PingTime, "");

  // "Show All" goes back to the completed scan.
  grid->ApplyFilter(ScanFilter::All);
  EXPECT_EQ(view.rows, DrawGridWindow(snapshot, {0, 4}).Rows);
  EXPECT_EQ(view.rows[2].Ping, "Ping ...");
}

TEST_F(ScanSessionTest, StopDuringDispatch) {
  // Even rows report; odd rows never do.
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) % 2 == 0) return row + ",Dead";
    return std::nullopt;
  };
  onSleep = [this](int call) {
    if (call == 40) grid->StopScan();
  };
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Stopped);
  EXPECT_TRUE(timers[ScanTimer::StopGrace]);
  // Triples at rows 0, 3, ..., 39; nothing after the stop.
  ASSERT_EQ(launcher.launches.size(), 14u);
  EXPECT_EQ(launcher.launches.back().command.Slots[0].Row, "39");
  EXPECT_EQ(sleeps.size(), 40u);

  DeliverReports();
  EXPECT_EQ(view.progress, (ScanCounts{42 - 21, 0, 21})) << "rows 0, 2, ..., 40 in; rows handed out less reports in";
  launcher.Send("41,Dead");  // a late one
  DeliverReports();
  EXPECT_EQ(view.Status(), "20");

  // Not over before the grace period, however many ticks come.
  for (int i = 0; i < 6; ++i) session->ScanRefreshTick();
  session->StopGraceTick();
  session->StopGraceTick();
  for (int i = 0; i < 6; ++i) session->ScanRefreshTick();
  EXPECT_TRUE(view.Running());
  EXPECT_EQ(launcher.launches.size(), 14u);
  // The 40 dispatched rows: rows without a report show "Ping ..." in pink; the grid
  // shows rows 14..39.
  EXPECT_EQ(view.scrollMaximum, 39);
  EXPECT_EQ(view.rows[25].No, "40.");
  EXPECT_EQ(view.rows[25].Ping, "Ping ...");
  EXPECT_EQ(view.rows[25].Colour, RowColour::Pending);
  EXPECT_EQ(view.rows[24].Ping, "Dead");

  session->StopGraceTick();  // 15 s after Stop
  EXPECT_FALSE(timers[ScanTimer::StopGrace]);
  EXPECT_TRUE(view.Running());
  session->ScanRefreshTick();
  EXPECT_FALSE(view.Running());
  EXPECT_EQ(view.Completions(), 1);
  ASSERT_EQ(session->Snapshot().size(), 101u);
  EXPECT_EQ(session->Snapshot()[39].PingTime, "");
  EXPECT_EQ(session->Snapshot()[40].PingTime, "Dead");
  EXPECT_EQ(launcher.launches.size(), 14u);
}

TEST_F(ScanSessionTest, TooLargeRangeIsRefusedBeforeAnythingStarts) {
  EXPECT_EQ(session->StartScan("10.0.0.0", "10.0.128.255"), StartOutcome::Rejected);
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].first, ScanMessageIcon::Error);
  EXPECT_NE(view.messages[0].second.find("33024"), std::string::npos) << view.messages[0].second;
  EXPECT_NE(view.messages[0].second.find("32768"), std::string::npos) << view.messages[0].second;
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_TRUE(savedGroups.empty());
  EXPECT_TRUE(view.enabled.empty());
  EXPECT_EQ(process.ReportMode, ReportMode::None);
  EXPECT_TRUE(view.phases.empty());
  EXPECT_TRUE(timers.empty());

  // The largest range the grid can address is taken.
  onSleep = [this](int) { grid->StopScan(); };
  EXPECT_EQ(session->StartScan("10.0.0.0", "10.0.127.255"), StartOutcome::Stopped);
  EXPECT_EQ(launcher.launches.size(), 1u);
  for (int i = 0; i < 3; ++i) session->StopGraceTick();
  session->ScanRefreshTick();
  ASSERT_EQ(session->Snapshot().size(), 32769u);
  EXPECT_EQ(session->Snapshot()[32767].Address, "10.0.127.255");
}

TEST_F(ScanSessionTest, AListOfAddressesIsScannedInItsOrderAndNotRecorded) {
  // A continuous range across the third part, which the two fields could not express.
  const std::vector<std::string> addresses = {"10.77.1.254", "10.77.1.255", "10.77.2.0", "10.77.2.1"};
  EXPECT_EQ(session->StartScanAddresses(addresses), StartOutcome::Dispatched);
  EXPECT_EQ(launcher.LaunchedRows(), (std::vector<int>{0, 1, 2, 3}));
  std::vector<std::string> handedOut;
  for (const auto& l : launcher.launches)
    for (const auto& slot : l.command.Slots)
      if (!slot.Address.empty()) handedOut.push_back(slot.Address);
  EXPECT_EQ(handedOut, addresses);
  EXPECT_TRUE(savedGroups.empty()) << "the group list holds only ranges typed into the two fields";
  DeliverReports();
  EXPECT_GT(TicksToCompletion(), 0);
  ASSERT_EQ(session->Snapshot().size(), 5u);
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(session->Snapshot()[i].Address, addresses[i]);
    EXPECT_EQ(session->Snapshot()[i].PingTime, "Dead");
  }

  // More than the grid can address is refused before anything starts.
  launcher.launches.clear();
  const std::size_t phases = view.phases.size();
  EXPECT_EQ(session->StartScanAddresses(std::vector<std::string>(32769, "10.0.0.1")), StartOutcome::Rejected);
  ASSERT_FALSE(view.messages.empty());
  EXPECT_EQ(view.messages.back().second, "32769 addresses given; a scan can take at most 32768.");
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_EQ(view.phases.size(), phases);
}

TEST_F(ScanSessionTest, RangeWithoutAddressesEndsAtOnce) {
  EXPECT_EQ(session->StartScan("192.168.1.250", "192.168.2.5"), StartOutcome::NoAddress);
  EXPECT_EQ(view.Status(), std::string(NoAddressStatus));
  EXPECT_EQ(view.phases, (std::vector<ScanPhase>{ScanPhase::Dispatching, ScanPhase::Completed}));
  EXPECT_FALSE(timers[ScanTimer::Refresh]);
  EXPECT_EQ(view.enabled, (std::vector<bool>{false, true}));
  EXPECT_TRUE(launcher.launches.empty());
  EXPECT_EQ(view.progress.Remaining, 0);
  EXPECT_EQ(Flat(session->Snapshot()), Flat(ScanTable(1))) << "no rows to export";
  // The range is still recorded, as for every scan.
  EXPECT_EQ(savedGroups, std::vector<std::string>{"192.168.1.250" + std::string(40, ' ') + "192.168.2.5"});
  // Finished: scrolling redraws (an empty grid). Later ticks change nothing.
  const int draws = view.draws;
  grid->ScrollBarMoved(0);
  EXPECT_EQ(view.draws, draws + 1);
  EXPECT_EQ(view.rows, GridRows(GridRowCount)) << "26 cleared rows";
  session->ScanRefreshTick();
  EXPECT_EQ(view.Status(), std::string(NoAddressStatus));
}

TEST_F(ScanSessionTest, RejectedEndsChangeNothing) {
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
    EXPECT_EQ(session->StartScan(c.first, c.last), StartOutcome::Rejected) << c.first;
    ASSERT_EQ(view.messages.size(), 1u) << c.first;
    EXPECT_EQ(view.messages[0].second, c.message);
    EXPECT_EQ(view.messages[0].first, ScanMessageIcon::Error);
  }
  EXPECT_TRUE(view.enabled.empty());
  EXPECT_TRUE(view.statuses.empty());
  EXPECT_TRUE(view.phases.empty());
  EXPECT_EQ(process.ReportMode, ReportMode::None);
  EXPECT_TRUE(savedGroups.empty());
}

TEST_F(ScanSessionTest, FailedLaunchEndsTheDispatch) {
  launcher.failAtLaunch = 1;
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.40"), StartOutcome::Failed);
  EXPECT_TRUE(view.messages.empty());
  EXPECT_EQ(view.failures, std::vector<std::string>{
                               "Cannot start the scan worker /run/user/0/korvane/Brolvek432.exe: No such file or directory"});
  EXPECT_EQ(launcher.launches.size(), 1u);
  // As the window: it stays running until Stop. The grid shows the 3 rows dispatched,
  // and no "OK" comes, even with all their reports in: the dispatch has no total.
  DeliverReports();
  for (int i = 0; i < 5; ++i) session->ScanRefreshTick();
  EXPECT_TRUE(view.Running());
  EXPECT_EQ(view.progress, (ScanCounts{37, 0, 3}));
  EXPECT_EQ(view.scrollMaximum, 2);
  EXPECT_EQ(view.rows[2].No, "3.");
  EXPECT_EQ(view.rows[3], GridRow{});
  EXPECT_EQ(std::count(view.statuses.begin(), view.statuses.end(), "OK"), 0);
  grid->StopScan();
  for (int i = 0; i < 3; ++i) session->StopGraceTick();
  session->ScanRefreshTick();
  EXPECT_FALSE(view.Running());
  EXPECT_EQ(launcher.launches.size(), 1u);
}

TEST_F(ScanSessionTest, NoReportSocketNoWorkers) {
  Make(/*hookReports=*/false);
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Failed);
  EXPECT_TRUE(launcher.launches.empty());
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_NE(view.failures[0].find("report"), std::string::npos);
}

TEST_F(ScanSessionTest, NoStartInsideADispatch) {
  std::optional<StartOutcome> inner;
  onSleep = [this, &inner](int call) {
    if (call == 2) inner = session->StartScan("10.9.9.1", "10.9.9.9");
  };
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.5"), StartOutcome::Dispatched);
  EXPECT_EQ(inner, StartOutcome::Busy);
  EXPECT_EQ(launcher.LaunchedRows(), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(launcher.launches[0].command.Slots[0].Address, "10.0.0.1");
  EXPECT_EQ(view.rows[0].Address, "10.0.0.1");
  EXPECT_EQ(savedGroups.size(), 1u);
  // Once the dispatch is over a new start is taken.
  onSleep = nullptr;
  EXPECT_EQ(session->StartScan("10.9.9.1", "10.9.9.2"), StartOutcome::Dispatched);
  EXPECT_EQ(launcher.launches.back().command.Slots[0].Address, "10.9.9.2");
  EXPECT_EQ(view.rows[0].Address, "10.9.9.1");
}

TEST_F(ScanSessionTest, ScanSpeedAndThreadRate) {
  struct Case { int scanDelay; int slept; };
  const Case cases[] = {{0, 0}, {100, 100}, {-50, 0}, {150, 100}, {37, 37}};
  for (const auto& c : cases) {
    sleeps.clear();
    options.ScanDelay = c.scanDelay;
    options.ThreadRate = 7;
    ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
    EXPECT_EQ(sleeps, std::vector<int>(2, c.slept)) << c.scanDelay;
    EXPECT_EQ(launcher.launches.back().command.PausePasses, 8);
    DeliverReports();
    EXPECT_GT(TicksToCompletion(), 0);
  }
}

TEST_F(ScanSessionTest, ScrollingWhileRunningAndAfterCompletion) {
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Dispatched);
  DeliverReports();
  // The user moves the scroll bar while the scan runs: the grid no longer follows.
  grid->ScrollBarMoved(60);
  session->ScanRefreshTick();
  EXPECT_EQ(view.scrollValue, 60);
  EXPECT_EQ(view.rows[0].No, "36.");   // row 35
  EXPECT_EQ(view.rows[25].No, "61.");  // row 60
  ASSERT_EQ(TicksToCompletion(), 2);

  // After completion a move redraws at once: value 40 shows rows 15..40, numbered 16. to 41.
  const int draws = view.draws;
  grid->ScrollBarMoved(40);
  EXPECT_EQ(view.draws, draws + 1);
  EXPECT_EQ(view.rows[0].No, "16.");
  EXPECT_EQ(view.rows[0].Address, "10.0.0.16");
  EXPECT_EQ(view.rows[25].No, "41.");
  // Values beyond the bounds are held within them, as a scroll bar does.
  grid->ScrollBarMoved(5000);
  EXPECT_EQ(view.rows[25].No, "100.");
  grid->ScrollBarMoved(3);
  EXPECT_EQ(view.rows[0].No, "1.");
  EXPECT_EQ(view.rows[25].No, "26.");
}

TEST_F(ScanSessionTest, TenRowScanKeepsItsWindow) {
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.10"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_EQ(TicksToCompletion(), 3);
  EXPECT_EQ(view.scrollMinimum, 9);
  EXPECT_EQ(view.scrollMaximum, 9);
  grid->ScrollBarMoved(0);
  EXPECT_EQ(view.rows[0].No, "1.");
  EXPECT_EQ(view.rows[9].No, "10.");
  EXPECT_EQ(view.rows[10], GridRow{});
}

TEST_F(ScanSessionTest, FiltersKeepTheWholeScansCounters) {
  // 254 addresses, three of which answer.
  const std::set<int> answering = {5, 100, 200};
  launcher.answer = [&](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (answering.count(std::stoi(row))) return row + ",3,128,,";
    return row + ",Dead";
  };
  options.ScanDelay = 0;
  ASSERT_EQ(session->StartScan("10.77.1.1", "10.77.1.254"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  const ScanTable snapshot = session->Snapshot();
  ASSERT_EQ(snapshot.size(), 255u);

  grid->ApplyFilter(ScanFilter::Active);
  EXPECT_EQ(view.rows[0].Address, "10.77.1.6");
  EXPECT_EQ(view.rows[2].Address, "10.77.1.201");
  EXPECT_EQ(view.rows[0].Ping, "3 ms");
  EXPECT_EQ(view.rows[2].No, "3.");
  EXPECT_EQ(view.rows[3], GridRow{});
  EXPECT_EQ(view.scrollMinimum, 2);
  EXPECT_EQ(view.scrollMaximum, 2);
  EXPECT_EQ(view.alive, "3") << "counters of the whole scan";
  EXPECT_EQ(view.dead, "251");
  // The reports are counted anew against the 3 rows: no completion mark from the old ones.
  EXPECT_EQ(view.Status(), std::string(ProductWebsiteAddress));
  const int draws = view.draws;
  grid->ScrollBarMoved(2);
  EXPECT_EQ(view.draws, draws + 1) << "a filter leaves the grid redrawn by scrolling";

  grid->ApplyFilter(ScanFilter::Inactive);
  EXPECT_EQ(view.scrollMaximum, 250);
  for (const GridRow& row : view.rows) ASSERT_EQ(row.Ping, "Dead") << row.No;
  EXPECT_EQ(view.rows[25].No, "251.");
  EXPECT_EQ(view.alive, "3");

  grid->ApplyFilter(ScanFilter::All);
  EXPECT_EQ(view.scrollMinimum, 25);
  EXPECT_EQ(view.scrollMaximum, 253);
  EXPECT_EQ(view.rows, DrawGridWindow(snapshot, {228, 253}).Rows);
  EXPECT_EQ(Flat(session->Snapshot()), Flat(snapshot)) << "filters never touch the snapshot";
}

TEST_F(ScanSessionTest, LateReportUnderAFilterIsCountedNotWrittenIntoAnotherRow) {
  // Row 1 is still out when the scan is stopped.
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (row == "1") return std::nullopt;
    return row + ",Dead";
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.4"), StartOutcome::Dispatched);
  DeliverReports();
  StopAndWaitOutGrace(*session, *grid);
  ASSERT_GT(TicksToCompletion(), 0);
  grid->ApplyFilter(ScanFilter::Inactive);  // rows 0, 2, 3 of the scan at 0, 1, 2
  const GridRows shown = view.rows;
  EXPECT_EQ(shown[1].Address, "10.0.0.3");
  LateReport("1,Dead");  // the scan's row 1, not the shown one
  EXPECT_EQ(view.rows, shown);
  EXPECT_EQ(view.dead, "4") << "counted";
  EXPECT_EQ(view.progress.Dead, 4);
  // Show All puts the completed scan back.
  grid->ApplyFilter(ScanFilter::All);
  EXPECT_EQ(view.rows[1].Ping, "Ping ...");
  EXPECT_EQ(view.rows[0].Ping, "Dead");
}

TEST_F(ScanSessionTest, FilterWithoutACompletedScanLeavesTheRunningScanAlone) {
  launcher.answer = [](const std::string&, const std::string&) -> std::optional<std::string> { return std::nullopt; };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.4"), StartOutcome::Dispatched);
  const int draws = view.draws;
  const GridRows rows = view.rows;
  grid->ApplyFilter(ScanFilter::Active);
  EXPECT_EQ(view.draws, draws);
  EXPECT_EQ(view.rows, rows);
  launcher.Send("2,Dead");
  DeliverReports();
  session->ScanRefreshTick();
  EXPECT_EQ(view.rows[2].Ping, "Dead");
  EXPECT_EQ(view.rows[1].Ping, "Ping ...");
  // The scan still counts its 4 rows: the completion mark once all four are in.
  EXPECT_NE(view.Status(), "OK");
  for (const char* report : {"0,Dead", "1,Dead", "3,Dead"}) launcher.Send(report);
  DeliverReports();
  session->ScanRefreshTick();
  EXPECT_EQ(view.Status(), "OK");
}

TEST_F(ScanSessionTest, FilterThatKeepsNothingLeavesTheGridAsItWas) {
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.4"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  const int draws = view.draws;
  const GridRows rows = view.rows;
  grid->ApplyFilter(ScanFilter::Active);  // every row is "Dead"
  EXPECT_EQ(view.draws, draws);
  EXPECT_EQ(view.rows, rows);
  grid->ScrollBarMoved(0);
  EXPECT_EQ(view.draws, draws) << "scrolling no longer redraws";
  grid->ApplyFilter(ScanFilter::All);
  EXPECT_EQ(view.draws, draws + 1);
  EXPECT_EQ(view.scrollMaximum, 3);
  grid->ScrollBarMoved(3);
  EXPECT_EQ(view.draws, draws + 2) << "scrolling redraws again";
}

// While the scan runs, the mouse over the status line leaves its progress there (it is
// no link then). The run decides the completion from its own counts, so neither
// what the status line shows meanwhile nor a stray report can hold the scan.
TEST_F(ScanSessionTest, WhatTheStatusLineShowsDoesNotHoldTheScan) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (row == "1") return std::nullopt;
    return row + ",Dead";
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  session->ScanRefreshTick();
  EXPECT_EQ(view.Status(), "1");
  launcher.Send("1,Dead");
  DeliverReports();
  session->ScanRefreshTick();  // finds the last report: the mark goes up
  ASSERT_EQ(view.Status(), "OK");
  EXPECT_FALSE(view.statusIsLink);
  grid->PointAtStatus();  // the mouse over Text2
  EXPECT_EQ(view.Status(), "OK");
  EXPECT_FALSE(view.statusIsLink);
  session->ScanRefreshTick();  // counts
  EXPECT_EQ(view.Status(), "OK");
  EXPECT_TRUE(view.Running());
  // A repeated report between the two ticks is ignored.
  launcher.Send("1,Dead");
  DeliverReports();
  EXPECT_EQ(view.progress.Ignored, 1);
  session->ScanRefreshTick();
  EXPECT_FALSE(view.Running()) << "an ignored report does not hold the scan";
}

TEST_F(ScanSessionTest, NoTickInsideATick) {
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
  DeliverReports();
  session->ScanRefreshTick();
  ASSERT_EQ(view.Status(), "OK");
  // Timer1 fires while the tick lets events run: that tick must not count.
  int nested = 0;
  QTimer::singleShot(0, session.get(), [&] {
    ++nested;
    session->ScanRefreshTick();
  });
  session->ScanRefreshTick();
  EXPECT_EQ(nested, 1);
  EXPECT_TRUE(view.Running()) << "one tick counted, not two";
  session->ScanRefreshTick();
  EXPECT_FALSE(view.Running());
}

TEST_F(ScanSessionTest, SnapshotIsTakenAfterTheCompletionLookups) {
  neighbours = std::vector<Neighbour>{NeighbourAt("10.0.0.2", "00:14:bf:3a:2c:11")};
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  for (int i = 0; i < 3; ++i) session->ScanRefreshTick();
  EXPECT_EQ(lookupRuns, 1);
  EXPECT_EQ(session->Snapshot()[1].MacAddress, "00-14-BF-3A-2C-11");
  EXPECT_EQ(session->Snapshot()[0].MacAddress, "");
}

// A worker that passes on the all-zero unit ID a Samba host answers with leaves the row
// without a MAC, so the completion's neighbour table fills it; a real MAC from the
// worker stays, whatever the neighbour table says.
TEST_F(ScanSessionTest, AllZeroMacFromAWorkerIsFilledByTheNeighbourTable) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    const char* mac[] = {"00-00-00-00-00-00", "00-11-22-33-44-55", "00-00-00-00-00-00"};
    return row + ",2,64,smb-host-" + row + "," + mac[std::stoi(row)];
  };
  neighbours = std::vector<Neighbour>{NeighbourAt("10.0.0.1", "00:14:bf:3a:2c:11"),
                                      NeighbourAt("10.0.0.2", "00:14:bf:3a:2c:22", NeighbourState::Stale)};
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  EXPECT_EQ(lookupRuns, 1);
  const ScanTable& snap = session->Snapshot();
  ASSERT_EQ(snap.size(), 4u);
  const char* expected[] = {"00-14-BF-3A-2C-11", "00-11-22-33-44-55", ""};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(snap[i].MacAddress, expected[i]) << i;
    EXPECT_EQ(snap[i].HostName, "smb-host-" + std::to_string(i)) << i;
  }
}

TEST_F(ScanSessionTest, ScanStartedDuringTheLookupsKeepsItsOwnSnapshot) {
  neighbours = std::vector<Neighbour>{NeighbourAt("10.5.5.1", "00:14:bf:3a:2c:11")};
  bool startedInside = false;
  onLookup = [&] {
    if (startedInside) return;
    startedInside = true;
    session->StartScan("10.5.5.1", "10.5.5.2");  // Start is enabled while the lookups run
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.3"), StartOutcome::Dispatched);
  DeliverReports();
  for (int i = 0; i < 3; ++i) session->ScanRefreshTick();
  ASSERT_TRUE(startedInside);
  EXPECT_TRUE(view.Running()) << "the second scan runs";
  EXPECT_EQ(view.Completions(), 0);
  EXPECT_EQ(Flat(session->Snapshot()), Flat(ScanTable(1))) << "not the new scan's partial table";
  session->ScanRefreshTick();
  EXPECT_EQ(view.rows[0].Address, "10.5.5.1");
  EXPECT_EQ(view.rows[0].Mac, "") << "the older lookups leave the newer scan's rows alone";
}

TEST_F(ScanSessionTest, TimersRunWhenDriven) {
  Make(/*hookReports=*/true, /*timersSwitched=*/false);
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
  grid->StopScan();
  // Completes by itself: Timer3 counts the grace period, Timer1 ends the scan (bounded
  // wait, no assertion on how long it takes).
  for (int i = 0; i < 400 && view.Running(); ++i) WaitEvents(50);
  EXPECT_FALSE(view.Running());
  EXPECT_EQ(view.Completions(), 1);
  // Timer1 is off: nothing is drawn any more.
  const int draws = view.draws;
  WaitEvents(1200);
  EXPECT_EQ(view.draws, draws);
}

TEST_F(ScanSessionTest, DestroyedDuringTheDispatch) {
  onSleep = [this](int call) {
    if (call == 3) QTimer::singleShot(0, [this] {
      grid.reset();
      session.reset();
    });
  };
  EXPECT_EQ(session->StartScan("10.0.0.1", "10.0.0.50"), StartOutcome::Abandoned);
  EXPECT_FALSE(session);
  EXPECT_LE(launcher.launches.size(), 3u);
}

TEST_F(ScanSessionTest, CloseStopsTheScanAndTheReportSocket) {
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.2"), StartOutcome::Dispatched);
  const std::string socket = ReportSocketPath(ReportDirectory(), launcher.launches[0].command.Handle);
  EXPECT_EQ(::access(socket.c_str(), F_OK), 0);
  session->Close();
  EXPECT_TRUE(timers[ScanTimer::StopGrace]) << "stopped";
  EXPECT_NE(::access(socket.c_str(), F_OK), 0) << "the socket file is gone";
}

// ---------------------------------------------------------------------------------------
// The real launcher, with a small script in place of the worker.

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/korvane-launch-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string path;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A header click sorts every row of the scan, not only the page shown: addresses by
// value, Ping by number with the rows without a reply after them; a second click reverses.
// The No. column numbers the shown order.
TEST_F(ScanSessionTest, SortOrdersTheWholeTableAndASecondClickReverses) {
  // 40 rows 10.77.1.1 .. 10.77.1.40; rows 35 and 3 answer (7 ms, 12 ms), row 20 stays out.
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (row == "35") return row + ",7,64,b-host,";
    if (row == "3") return row + ",12,128,A-host,00-11-22-33-44-55";
    if (row == "20") return std::nullopt;
    return row + ",Dead";
  };
  ASSERT_EQ(session->StartScan("10.77.1.1", "10.77.1.40"), StartOutcome::Dispatched);
  DeliverReports();
  StopAndWaitOutGrace(*session, *grid);
  ASSERT_GT(TicksToCompletion(), 0);
  grid->ScrollBarMoved(25);  // the first page: rows 0..25

  grid->SortBy(GridColumn::Ping);
  EXPECT_EQ(view.sort, (GridSort{GridColumn::Ping, false}));
  EXPECT_EQ(view.rows[0].Address, "10.77.1.36") << "7 ms, from the second page";
  EXPECT_EQ(view.rows[1].Address, "10.77.1.4");
  EXPECT_EQ(view.rows[0].No, "1.");
  EXPECT_EQ(view.rows[1].No, "2.");
  EXPECT_EQ(view.rows[2].Ping, "Dead");
  EXPECT_EQ(view.rows[2].Address, "10.77.1.1") << "equal keys keep the scan's order";
  EXPECT_EQ(grid->ShownRow(39).Address, "10.77.1.21") << "the row still waiting comes last";
  EXPECT_EQ(grid->ShownRow(39).Ping, "Ping ...");

  grid->SortBy(GridColumn::Ping);  // again: the other way, rows without a value still after
  EXPECT_EQ(view.sort, (GridSort{GridColumn::Ping, true}));
  EXPECT_EQ(view.rows[0].Address, "10.77.1.4");
  EXPECT_EQ(view.rows[1].Address, "10.77.1.36");
  EXPECT_EQ(grid->ShownRow(39).Address, "10.77.1.21");

  grid->SortBy(GridColumn::Address);
  grid->SortBy(GridColumn::Address);  // descending
  EXPECT_EQ(view.rows[0].Address, "10.77.1.40");
  EXPECT_EQ(grid->ShownRow(30).Address, "10.77.1.10");
  EXPECT_EQ(grid->ShownRow(31).Address, "10.77.1.9") << "by value, not by text";
  EXPECT_EQ(grid->ShownRow(31).No, "32.");

  // Reports after the sort land in it: the late row sorts among the dead rows.
  grid->SortBy(GridColumn::Host);
  EXPECT_EQ(view.rows[0].Host, "A-host") << "names ignore case";
  EXPECT_EQ(view.rows[1].Host, "b-host");
  LateReport("20,3,64,0-host,");
  EXPECT_EQ(grid->ShownRow(0).Host, "0-host");
  EXPECT_EQ(grid->ShownRow(0).No, "1.");

  // No. ascending is the scan's own order again.
  grid->SortBy(GridColumn::No);
  EXPECT_EQ(view.sort, GridSort{});
  grid->ScrollBarMoved(25);
  EXPECT_EQ(view.rows[0].Address, "10.77.1.1");
  EXPECT_EQ(view.rows[25].No, "26.");
}

// A filter and a sort together: the sort orders the rows the filter kept.
TEST_F(ScanSessionTest, SortAppliesToTheFilteredRows) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    const int r = std::stoi(row);
    if (r % 10 == 0) return row + "," + std::to_string(50 - r) + ",64,,";
    return row + ",Dead";
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.50"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  grid->ApplyFilter(ScanFilter::Active);  // rows 0, 10, 20, 30, 40 with 50, 40, 30, 20, 10 ms
  grid->SortBy(GridColumn::Ping);
  ASSERT_EQ(grid->ShownCount(), 5);
  const char* expected[] = {"10.0.0.41", "10.0.0.31", "10.0.0.21", "10.0.0.11", "10.0.0.1"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(view.rows[static_cast<std::size_t>(i)].Address, expected[i]) << i;
  EXPECT_EQ(view.rows[5], GridRow{});
}

// A taller grid shows more rows; at 26 rows it is the design's window exactly.
TEST_F(ScanSessionTest, TallerGridShowsMoreRowsAndPagesByThem) {
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Dispatched);
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  EXPECT_EQ(view.rows.size(), 26u);
  EXPECT_EQ(view.scrollMinimum, 25);

  grid->SetVisibleRows(40);
  EXPECT_EQ(grid->VisibleRows(), 40);
  ASSERT_EQ(view.rows.size(), 40u);
  EXPECT_EQ(view.scrollMinimum, 39);
  EXPECT_EQ(view.scrollMaximum, 99);
  EXPECT_EQ(view.rows[0].No, "61.") << "following the last row: rows 60..99";
  EXPECT_EQ(view.rows[39].No, "100.");
  grid->ScrollBarMoved(50);
  EXPECT_EQ(view.rows[0].No, "12.");
  EXPECT_EQ(view.rows[39].No, "51.");
  grid->ScrollToShow(5);  // the keyboard went up to row 5
  EXPECT_EQ(view.rows[0].No, "6.");

  grid->SetVisibleRows(10);  // never fewer than the design's
  EXPECT_EQ(grid->VisibleRows(), 26);
  EXPECT_EQ(view.rows.size(), 26u);
  EXPECT_EQ(view.scrollMinimum, 25);
  grid->ScrollBarMoved(40);
  EXPECT_EQ(view.rows[0].No, "16.");
  EXPECT_EQ(view.rows[25].No, "41.");
}

// Once the scan is over its status stays: scrolling and late reports redraw the grid
// but put no completion mark over the finished caption.
TEST_F(ScanSessionTest, ScrollingAfterCompletionLeavesTheFinishedCaption) {
  neighbours.emplace();
  localAddress = "10.0.0.2";
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.40"), StartOutcome::Dispatched);
  now = kStartSecond + 7;
  DeliverReports();
  ASSERT_GT(TicksToCompletion(), 0);
  const std::string caption = "Scanning finished:   7  Second    ";
  ASSERT_EQ(view.Status(), caption);
  EXPECT_FALSE(view.statusIsLink);
  const int draws = view.draws;
  grid->ScrollBarMoved(30);
  grid->ScrollBarMoved(39);
  EXPECT_EQ(view.draws, draws + 2);
  EXPECT_EQ(view.Status(), caption);
  grid->SortBy(GridColumn::Address);
  EXPECT_EQ(view.Status(), caption);
  // The mouse over it: the website address, a link now.
  grid->PointAtStatus();
  EXPECT_EQ(view.Status(), std::string(ProductWebsiteAddress));
  EXPECT_TRUE(view.statusIsLink);
}

// A stopped scan says so, with the addresses that got no answer; their rows keep
// "Ping ...".
TEST_F(ScanSessionTest, StoppedScanSaysHowManyAddressesWereNotScanned) {
  neighbours.emplace();
  localAddress = "10.0.0.2";
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) < 10) return row + ",Dead";
    return std::nullopt;
  };
  onSleep = [this](int call) {
    if (call == 30) grid->StopScan();
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Stopped);
  now = kStartSecond + 20;
  DeliverReports();
  for (int i = 0; i < 3; ++i) session->StopGraceTick();
  ASSERT_GT(TicksToCompletion(), 0);
  EXPECT_EQ(view.Status(), "Scan stopped:   20  Second   -   90 addresses not scanned");
  grid->ScrollBarMoved(29);
  EXPECT_EQ(view.rows[25].Ping, "Ping ...");
  EXPECT_EQ(view.rows[25].Colour, RowColour::Pending);
  EXPECT_EQ(view.Status(), "Scan stopped:   20  Second   -   90 addresses not scanned");
}

// The progress bar: shown from the start, addresses in of the range's, and once a second
// has gone by an estimate at the pace so far; hidden at Stop and at the end.
TEST_F(ScanSessionTest, ProgressCountsTheAddressesAndEstimatesTheTimeLeft) {
  launcher.answer = [](const std::string&, const std::string& row) -> std::optional<std::string> {
    if (std::stoi(row) < 25) return row + ",Dead";
    return std::nullopt;
  };
  ASSERT_EQ(session->StartScan("10.0.0.1", "10.0.0.100"), StartOutcome::Dispatched);
  ASSERT_FALSE(view.progressShown.empty());
  EXPECT_TRUE(view.progressShown.front().Visible);
  EXPECT_EQ(view.progressShown.front().Total, 100);
  DeliverReports();
  nowMs += 5000;  // 25 of 100 in 5 s: 15 s to go
  session->ScanRefreshTick();
  EXPECT_EQ(view.progressShown.back(), (ScanProgressView{true, 25, 100, 15}));
  EXPECT_EQ(ScanProgressText(25, 100, 15), "25 / 100  -  about 15 s left");
  grid->StopScan();
  EXPECT_FALSE(view.progressShown.back().Visible);
  for (int i = 0; i < 3; ++i) session->StopGraceTick();
  ASSERT_GT(TicksToCompletion(), 0);
  EXPECT_FALSE(view.progressShown.back().Visible);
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
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  ProcessWorkerLauncher launcher;
  const Result<LaunchId> launched = launcher.LaunchWorker(script, "7,10.0.0.1,0,,,,,350");
  ASSERT_TRUE(launched.ok()) << launched.error();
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
  EXPECT_NE(::access(("/proc/" + pid).c_str(), F_OK), 0) << "reaped, not left a zombie";
}

TEST(ProcessWorkerLauncher, MissingWorkerFileIsAFailure) {
  ProcessWorkerLauncher launcher;
  const Result<LaunchId> launched = launcher.LaunchWorker("/nonexistent/korvane/Brolvek432.exe", "1,10.0.0.1,0,,,,,350");
  EXPECT_FALSE(launched.ok());
  EXPECT_NE(launched.error().find("No such file or directory"), std::string::npos) << launched.error();
  EXPECT_NE(launched.error().find("/nonexistent/korvane/Brolvek432.exe"), std::string::npos) << launched.error();
  EXPECT_EQ(launcher.Unreaped(), 0);
}

// Workers that could send no echo would report every address as dead: the check's
// reason refuses the start, and nothing is started; an empty reason lets it go.
TEST(ProcessWorkerLauncher, IcmpCheckRefusesTheStartWithItsReason) {
  TempDir dir;
  const std::string marker = dir.path + "/started";
  const std::string script = dir.path + "/worker.sh";
  {
    std::ofstream out(script);
    out << "#!/bin/sh\ntouch \"" << marker << "\"\n";
  }
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  ProcessWorkerLauncher launcher;
  int asked = 0;
  std::string reason = "no ICMP for workers here";
  launcher.SetIcmpCheck([&] {
    ++asked;
    return reason;
  });
  const Result<LaunchId> refused = launcher.LaunchWorker(script, "7,10.0.0.1,0,,,,,350");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "no ICMP for workers here");
  EXPECT_EQ(launcher.Unreaped(), 0);
  WaitEvents(50);
  EXPECT_NE(::access(marker.c_str(), F_OK), 0) << "a refused worker ran";

  reason.clear();  // asked again at the next start: the user may have fixed it meanwhile
  const Result<LaunchId> started = launcher.LaunchWorker(script, "7,10.0.0.1,0,,,,,350");
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(asked, 2);
  for (int i = 0; i < 500 && launcher.Unreaped() > 0; ++i) WaitEvents(20);
  EXPECT_EQ(::access(marker.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace korvane
