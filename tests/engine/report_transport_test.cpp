// Worker reports between processes: the report socket, its directory, and the
// receiver that windows hook. Every test runs with its own XDG_RUNTIME_DIR.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/scan_table.h"
#include "core/worker_report.h"
#include "scanner/engine/report_receiver.h"
#include "platform/net/report_directory.h"
#include "platform/net/report_socket.h"

namespace korvane {
namespace {

// Runs the event loop until `done` holds or a generous bound passes (a hang shows up as
// a failure, not as a stuck test).
bool RunUntil(const std::function<bool()>& done) {
  // The 30000 bound is in milliseconds, so a hang fails after about 30 seconds. Each pass waits up
  // to 50 ms for events instead of spinning, and `done` is checked before every wait. A false
  // result lets the caller clean up and then assert.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// lstat does not follow a final symbolic link, so a link counts as existing even when its target
// is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so the result compares directly with 0700. If lstat fails, `st` stays zeroed and the
// result is 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class ReportTransport : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary runtime directory. directory_ is the default report directory
  // expected under it, and tests compare ReportDirectory() and socket paths against it.
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    ::setenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit().constData(), 1);
    directory_ = runtime_.path().toStdString() + "/korvane";
  }
  // The variable is read before it is unset, because its value names the directory to remove.
  void TearDown() override {
    ::unsetenv("XDG_RUNTIME_DIR");
    // A private directory a test's receiver made for itself goes with the test.
    if (const char* own = std::getenv(ReportDirectoryVariable)) QDir(QString::fromLocal8Bit(own)).removeRecursively();
    ::unsetenv(ReportDirectoryVariable);
  }

  // QTemporaryDir removes itself and everything under it when the fixture is destroyed, which
  // covers directory_ and the case directories.
  QTemporaryDir runtime_;
  std::string directory_;
};

TEST_F(ReportTransport, ConcurrentSendersAllArriveAndApplyOnce) {
  // 8 senders times 40 reports gives 320 rows, each sent exactly once.
  constexpr int kSenders = 8, kEach = 40, kRows = kSenders * kEach;
  ReportReceiver receiver;
  const Status hooked = receiver.HookReportWindow();
  ASSERT_TRUE(hooked.ok()) << hooked.error();
  EXPECT_EQ(ReportDirectory(), directory_);
  EXPECT_EQ(receiver.SocketPath(), directory_ + "/report-" + std::to_string(receiver.Handle()));
  EXPECT_EQ(ModeOf(directory_), 0700u);

  ProcessState process;
  ScanProgress scan;
  scan.Table.resize(kRows + 1);
  // RemainingCount starts at the row count, so it must reach 0 once every report has been applied
  // a single time.
  scan.RemainingCount = kRows;
  std::map<std::string, int> seen;
  // The handler counts each report text before applying it. A duplicated delivery then shows as a
  // count of 2 in `seen`, even if applying it twice would not change the scan table.
  QObject::connect(&receiver, &ReportReceiver::ReportReceived, [&](const WorkerReport& report) {
    ++seen[ReportText(report)];
    OnWorkerReport(report, ReportWindow::Scan, process, scan);
  });

  // Blocking sends from many threads at once: the socket queue (10 datagrams by
  // default) fills, and senders wait for the receiver instead of losing reports.
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        // Row numbers are disjoint per sender, for example sender 2 with i 5 gives row 85. Rows
        // not divisible by 3 send a dead report (85 % 3 is 1). Multiples of 3 send a reply whose
        // ping is the row number, so row 84 expects PingTime "84".
        const int row = s * kEach + i;
        const std::string text =
            row % 3 ? BuildDeadReport(std::to_string(row)) : BuildReplyReport(std::to_string(row), row, 64, "h", "");
        if (!SendWorkerReport(receiver.Handle(), text).ok()) ++failures;
      }
    });
  }
  // Failed sends count toward the goal, so a failure ends the wait early instead of running out
  // the 30-second bound.
  const bool all = RunUntil([&] { return scan.ReportCount + failures.load() >= kRows; });
  // Closing the socket wakes senders still blocked on it, so a failure cannot hang here.
  if (!all) receiver.UnhookReportWindow();
  // The joins must come before the ASSERT below. A failing assertion returns, and destroying a
  // still-joinable std::thread calls std::terminate.
  for (auto& t : senders) t.join();
  ASSERT_TRUE(all) << "only " << scan.ReportCount << " of " << kRows << " reports arrived";
  // One more event pass lets any extra or duplicate datagram still queued reach the handler before
  // the counts are checked.
  QCoreApplication::processEvents();  // anything extra would show up now
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(scan.ReportCount, kRows);
  EXPECT_EQ(scan.RemainingCount, 0);
  EXPECT_EQ(scan.AliveCount + scan.DeadCount, kRows);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kRows));
  for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
  // This is the per-row check of the rule above: dead rows read "Dead", and reply rows read their
  // own number.
  for (int row = 0; row < kRows; ++row)
    EXPECT_EQ(scan.Table[row].PingTime, row % 3 ? "Dead" : std::to_string(row)) << row;
}

TEST_F(ReportTransport, SecondWindowKeepsWorkingAfterTheFirstUnhooks) {
  ReportReceiver first, second;
  ASSERT_TRUE(first.HookReportWindow().ok());
  ASSERT_TRUE(second.HookReportWindow().ok());
  // Two receivers share one directory and must get distinct handles, each within 1 through
  // 2147483647.
  EXPECT_NE(first.Handle(), second.Handle());
  EXPECT_GT(first.Handle(), 0u);
  EXPECT_LE(first.Handle(), 2147483647u);
  // The path and handle are saved before unhooking, so the checks after it refer to the first
  // receiver's values.
  const std::string firstPath = first.SocketPath();
  const std::uint32_t firstHandle = first.Handle();

  std::vector<std::string> got;
  QObject::connect(&second, &ReportReceiver::ReportReceived,
                   [&](const WorkerReport& r) { got.push_back(ReportText(r)); });
  first.UnhookReportWindow();
  EXPECT_FALSE(first.IsHooked());
  EXPECT_FALSE(Exists(firstPath)) << "unhooking must remove the socket file";

  // The socket file is gone, so a send to that handle must fail and carry a message.
  const Status gone = SendWorkerReport(firstHandle, "1,Dead");
  EXPECT_FALSE(gone.ok()) << "a report to a gone window must fail";
  EXPECT_FALSE(gone.error().empty());
  const Status sent = SendWorkerReport(second.Handle(), "2,Dead");
  ASSERT_TRUE(sent.ok()) << sent.error();
  ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, std::vector<std::string>{"2,Dead"});
}

TEST_F(ReportTransport, MalformedDatagramsDoNoHarm) {
  ReportReceiver receiver;
  ASSERT_TRUE(receiver.HookReportWindow().ok());
  std::vector<WorkerReport> got;
  QObject::connect(&receiver, &ReportReceiver::ReportReceived, [&](const WorkerReport& r) { got.push_back(r); });

  // The header is two 32-bit values written little-endian: the tag in bytes 0–3 and the declared
  // length in bytes 4–7, followed by the payload. For example, tag 3 becomes 03 00 00 00.
  auto datagram = [](std::uint32_t tag, std::uint32_t declared, const std::string& payload) {
    std::vector<std::uint8_t> b(8);
    for (int i = 0; i < 4; ++i) {
      b[i] = static_cast<std::uint8_t>(tag >> (8 * i));
      b[4 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
    }
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  };
  // The first datagram is 8 + 3992 = 4000 bytes. The receiver keeps the declared 3992 in cbData
  // but reads only 255 payload bytes. The 3-byte and empty datagrams are shorter than the 8-byte
  // header.
  const std::vector<std::uint8_t> datagrams[] = {
      datagram(3, 3992, std::string(3992, 'C')),  // 4,000 bytes: the receiver reads 263 of them
      {3, 0, 0},                                  // no full header
      {},                                         // empty
      datagram(0xFFFFFFFF, 0xFFFFFFFF, "x"),
  };
  for (const auto& d : datagrams) {
    const Status sent = SendReportDatagram(receiver.SocketPath(), d);
    ASSERT_TRUE(sent.ok()) << sent.error();
  }
  const Status sent = SendWorkerReport(receiver.Handle(), "9,Dead");
  ASSERT_TRUE(sent.ok()) << sent.error();
  // The test waits for three reports: the oversized one, the all-ones header and "9,Dead". The
  // extra event pass then proves the two short datagrams produced nothing. The order checked below
  // is the order of sending.
  ASSERT_TRUE(RunUntil([&] { return got.size() >= 3; }));
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 3u) << "datagrams shorter than the header are dropped";
  EXPECT_EQ(got[0].cbData, 3992u);
  EXPECT_EQ(ReportText(got[0]), std::string(255, 'C'));
  EXPECT_EQ(ReportText(got[1]), "x");
  // The all-ones tag arrives unchanged in dwData, and its declared length does not stop the
  // one-byte payload from being delivered.
  EXPECT_EQ(got[1].dwData, 0xFFFFFFFFu);
  EXPECT_EQ(ReportText(got[2]), "9,Dead");
}

TEST_F(ReportTransport, StaleSocketIsReplacedLiveOneIsNot) {
  ASSERT_TRUE(PrepareReportDirectory(directory_).ok());
  // A socket file whose receiver is gone, as a crashed instance leaves it.
  const std::string stale = ReportSocketPath(directory_, 555);
  {
    // bind creates the socket file. Closing the descriptor leaves that file behind with nothing
    // receiving on it.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // snprintf truncates a path longer than sun_path instead of writing past it.
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", stale.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
  }
  ReportReceiver replacing;
  // Hooking an explicit handle whose socket file has no receiver replaces the file.
  const Status replaced = replacing.HookReportWindow(555);
  EXPECT_TRUE(replaced.ok()) << replaced.error();

  ReportReceiver intruder;
  // The same handle is now held by a live receiver. The second hook must fail with an "in use"
  // message and leave the holder working.
  const Status taken = intruder.HookReportWindow(555);
  EXPECT_FALSE(taken.ok()) << "a live receiver's handle must not be taken";
  EXPECT_NE(taken.error().find("in use"), std::string::npos) << taken.error();
  // The holder still receives.
  int count = 0;
  QObject::connect(&replacing, &ReportReceiver::ReportReceived, [&](const WorkerReport&) { ++count; });
  const Status sent = SendWorkerReport(555, "1,Dead");
  ASSERT_TRUE(sent.ok()) << sent.error();
  EXPECT_TRUE(RunUntil([&] { return count == 1; }));

  // A plain file in a socket's place is not the receiver's to delete.
  const std::string file = ReportSocketPath(directory_, 556);
  std::fclose(std::fopen(file.c_str(), "w"));
  // A regular file at the socket path is neither replaced nor removed.
  EXPECT_FALSE(intruder.HookReportWindow(556).ok());
  EXPECT_TRUE(Exists(file));
  // Handle 0 is refused outright.
  EXPECT_FALSE(intruder.HookReportWindow(0).ok());
}

TEST_F(ReportTransport, DestructionRemovesTheSocket) {
  std::string path;
  {
    ReportReceiver receiver;
    ASSERT_TRUE(receiver.HookReportWindow().ok());
    path = receiver.SocketPath();
    EXPECT_TRUE(Exists(path));
  }
  // Leaving the scope destroys the receiver, which must remove its socket file without an explicit
  // unhook.
  EXPECT_FALSE(Exists(path));
}

// The directory rule, for the receiver (which creates and tightens) and the sender
// (which only checks).
TEST_F(ReportTransport, DirectoryChecks) {
  // `make` builds the state at a given path, and `accepted` is the expected verdict for both the
  // sender's check and the receiver's prepare.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool accepted;
    mode_t modeAfter;  // when accepted
  };
  const bool root = ::geteuid() == 0;
  const std::vector<Case> cases = {
      {"missing: created with mode 0700", [](const std::string&) {}, true, 0700},
      {"own, mode 0755: tightened to 0700", [](const std::string& d) { ::mkdir(d.c_str(), 0755), ::chmod(d.c_str(), 0755); }, true, 0700},
      {"writable by others", [](const std::string& d) { ::mkdir(d.c_str(), 0700), ::chmod(d.c_str(), 0777); }, false, 0},
      {"writable by the group", [](const std::string& d) { ::mkdir(d.c_str(), 0700), ::chmod(d.c_str(), 0720); }, false, 0},
      {"a symbolic link to an own directory",
       [](const std::string& d) {
         ::mkdir((d + "-real").c_str(), 0700);
         // The link is refused even though its target is an own 0700 directory, so the check must
         // look at the link itself.
         [[maybe_unused]] int rc = ::symlink((d + "-real").c_str(), d.c_str());
       },
       false, 0},
      {"a plain file", [](const std::string& d) { std::fclose(std::fopen(d.c_str(), "w")); }, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = runtime_.path().toStdString() + "/case" + std::to_string(n++);
    c.make(dir);
    // The sender's check runs only on paths that exist. The missing case first meets the
    // receiver's prepare.
    const bool existed = Exists(dir);
    if (existed) {
      EXPECT_EQ(CheckReportDirectory(dir).ok(), c.accepted) << c.what;
    }
    // If prepare succeeds, the resulting mode must pass the sender's check too. If it is refused,
    // the check must still fail, which shows prepare did not quietly repair the path.
    const Status prepared = PrepareReportDirectory(dir);
    EXPECT_EQ(prepared.ok(), c.accepted) << c.what << ": " << prepared.error();
    if (c.accepted) {
      EXPECT_EQ(ModeOf(dir), c.modeAfter) << c.what;
      const Status checked = CheckReportDirectory(dir);
      EXPECT_TRUE(checked.ok()) << c.what << ": " << checked.error();
    } else {
      EXPECT_FALSE(prepared.error().empty()) << c.what;
      EXPECT_FALSE(CheckReportDirectory(dir).ok()) << c.what;
    }
  }
  // Changing the owner needs chown, which an unprivileged process cannot do to another user.
  if (!root) {
    std::printf("note: the other-owner case needs root (chown); not run\n");
    return;
  }
  const std::string foreign = runtime_.path().toStdString() + "/foreign";
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  // Another uid owns the directory, and prepare must name that as the reason.
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const Status prepared = PrepareReportDirectory(foreign);
  EXPECT_FALSE(prepared.ok());
  EXPECT_NE(prepared.error().find("another user"), std::string::npos) << prepared.error();
  EXPECT_FALSE(CheckReportDirectory(foreign).ok());
}

// A report directory that is not private, or another user's, does not stop the scans:
// the receiver makes a private one of its own and names it in the environment, where the
// workers it starts look; the unsafe one is left as it is, and nothing is sent into it.
TEST_F(ReportTransport, ReceiverMakesItsOwnDirectoryBesideAnUnsafeOne) {
  struct Case {
    const char* what;
    std::function<void()> make;
    bool needsRoot;
  };
  const Case cases[] = {
      {"writable by others", [this] { ::mkdir(directory_.c_str(), 0700), ::chmod(directory_.c_str(), 0777); }, false},
      {"another user's", [this] { ::mkdir(directory_.c_str(), 0700), ::chown(directory_.c_str(), 65534, 65534); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The other-owner case needs chown, so it is skipped without root.
    if (c.needsRoot && ::geteuid() != 0) continue;
    c.make();
    // This snapshot is compared at the end to show the unsafe directory's mode and owner were left
    // alone.
    struct stat before {};
    ASSERT_EQ(::lstat(directory_.c_str(), &before), 0);
    // A worker of the default directory will not send into it.
    EXPECT_FALSE(SendWorkerReport(123, "1,Dead").ok());

    ReportReceiver receiver;
    const Status hooked = receiver.HookReportWindow();
    ASSERT_TRUE(hooked.ok()) << hooked.error();
    const char* own = std::getenv(ReportDirectoryVariable);
    ASSERT_NE(own, nullptr);
    const std::string ownDirectory = own;
    // The private directory must begin with /tmp/korvane-<euid>-. For euid 1000 that is
    // /tmp/korvane-1000-….
    EXPECT_EQ(ownDirectory.rfind("/tmp/korvane-" + std::to_string(::geteuid()) + "-", 0), 0u) << ownDirectory;
    // With the variable set, the environment lookup returns the private directory. This is how
    // workers started afterwards find the socket.
    EXPECT_EQ(ReportDirectory(), ownDirectory);
    EXPECT_EQ(receiver.SocketPath(), ownDirectory + "/report-" + std::to_string(receiver.Handle()));
    struct stat st {};
    ASSERT_EQ(::lstat(ownDirectory.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // A worker (it reads the same environment) reaches the receiver there.
    std::vector<std::string> got;
    QObject::connect(&receiver, &ReportReceiver::ReportReceived,
                     [&](const WorkerReport& r) { got.push_back(ReportText(r)); });
    const Status sent = SendWorkerReport(receiver.Handle(), "1,Dead");
    ASSERT_TRUE(sent.ok()) << sent.error();
    ASSERT_TRUE(RunUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{"1,Dead"});

    struct stat after {};
    ASSERT_EQ(::lstat(directory_.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    // Each case is cleaned up in turn: unhook, remove the private directory, unset the variable
    // and remove the default directory. The next case then builds its unsafe directory from
    // nothing.
    receiver.UnhookReportWindow();
    QDir(QString::fromStdString(ownDirectory)).removeRecursively();
    ::unsetenv(ReportDirectoryVariable);
    ::rmdir(directory_.c_str());
  }
}

TEST_F(ReportTransport, DirectoryFromTheEnvironment) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000/", 1);
  // The trailing slash in XDG_RUNTIME_DIR does not produce a double slash in the result.
  EXPECT_EQ(ReportDirectory(), "/run/user/1000/korvane");
  // One handed down by the program that started this process comes first; a relative one
  // is no directory.
  ::setenv(ReportDirectoryVariable, "/tmp/korvane-7-abcdef", 1);
  EXPECT_EQ(ReportDirectory(), "/tmp/korvane-7-abcdef");
  ::setenv(ReportDirectoryVariable, "relative", 1);
  EXPECT_EQ(ReportDirectory(), "/run/user/1000/korvane");
  ::unsetenv(ReportDirectoryVariable);
  // An empty or relative XDG_RUNTIME_DIR, or an unset one, falls back to /tmp/korvane-<euid> with
  // no random suffix.
  const std::string fallback = "/tmp/korvane-" + std::to_string(::geteuid());
  for (const char* value : {"", "relative/dir"}) {
    ::setenv("XDG_RUNTIME_DIR", value, 1);
    EXPECT_EQ(ReportDirectory(), fallback) << value;
  }
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ReportDirectory(), fallback);
  // Socket paths join the directory and handle with "/report-".
  EXPECT_EQ(ReportSocketPath("/d", 42), "/d/report-42");
}

}  // namespace
}  // namespace korvane
