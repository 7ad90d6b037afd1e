// The ping log as the session writes it: modes, closing block, sessions in a row,
// stopping, turning on and switching auto-saving mid-session, CR LF, files that cannot be opened or written, and
// paths that are no files.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "monitor/engine/ping_log.h"
#include "monitor/engine/ping_session.h"
#include "tests/engine/fakes.h"
#include "tests/engine/file_size_limit.h"
#include "tests/engine/session_settle.h"

namespace korvane {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

class PingLogTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string path = dir.filePath("Ping_10_0_0_1.txt").toStdString();
  testing::FakeProbe probe;
  testing::FakeResolver resolver;
  testing::RecordingView view;
  ProcessState shared;
  PingSession session{probe, resolver, view, shared, [] { return LocalTime{3, 14, 9, 26, 53}; }};
  PingLog& log = session.Log();
  testing::SessionTime time;  // a time-out falls due when the test says, not after 500 ms

  void SetUp() override {
    time.Drive(session, probe);
    ASSERT_TRUE(PingLog::PrepareFile(path, ExistingLog::Append));
    log.UseFile(path, LogMode::None);
  }
  // A tick of Timer1 with its echo answered.
  void Tick() {
    ASSERT_TRUE(time.FireTick(session));
    ASSERT_TRUE(testing::Settle(session, time));
  }
  // One session of replies and time-outs: ok, timeout, unreachable, ok.
  void PlaySession() {
    probe.script = {{0, 12, 64}, {11010, 0, 0}, {11003, 0, 0}, {0, 0, 64}};
    session.StartPingSession("10.0.0.1");
    for (int i = 0; i < 4; ++i) Tick();
    session.StopPingSession();
  }
};

TEST_F(PingLogTest, EachModeWritesItsLinesThenTheClosingBlock) {
  const std::string ok1 = "1.   03/14 09:26:53  10.0.0.1  time=12ms  TTL=64";
  const std::string lost = "2.   03/14 09:26:53  Request  timed  out.";
  const std::string unreach = "3.   03/14 09:26:53  ip dest host unreachable";
  const std::string ok2 = "4.   03/14 09:26:53  10.0.0.1  time<1ms  TTL=64";
  struct Case { LogMode mode; std::vector<std::string> lines; };
  const Case cases[] = {{LogMode::All, {ok1, lost, unreach, ok2}},
                        {LogMode::Timeouts, {lost}},
                        {LogMode::Successes, {ok1, unreach, ok2}}};
  for (const auto& c : cases) {
    ASSERT_TRUE(PingLog::PrepareFile(path, ExistingLog::Replace));
    log.SetMode(c.mode);
    PlaySession();
    auto lines = CrLfLines(ReadAll(path));
    ASSERT_EQ(lines.size(), c.lines.size() + 16);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      // Leading spaces removed, the padding to 100 characters kept.
      EXPECT_EQ(lines[i].size(), 100 - 4u);
      EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]);
      EXPECT_EQ(lines[i].find_last_not_of(' ') + 1, c.lines[i].size());
    }
    std::size_t b = c.lines.size();
    EXPECT_EQ(lines[b], std::string(62, '-'));
    EXPECT_EQ(lines[b + 1], "Host:   " + std::string(255, ' '));
    EXPECT_EQ(lines[b + 2], "IP:   10.0.0.1       ");
    EXPECT_EQ(lines[b + 7], "Loss Rate:   50.00 %");
    EXPECT_EQ(lines[b + 12], "Avg TTL:   64");
    EXPECT_EQ(lines[b + 13], " ");
    EXPECT_EQ(lines[b + 15], " ");
  }
}

TEST_F(PingLogTest, TwoSessionsInARowShareTheLogAndKeepEarlierContent) {
  { std::ofstream(path, std::ios::binary) << "old line\r\n"; }
  log.SetMode(LogMode::Timeouts);
  PlaySession();
  PlaySession();
  auto lines = CrLfLines(ReadAll(path));
  ASSERT_EQ(lines.size(), 1u + 2 * 17);
  EXPECT_EQ(lines[0], "old line");
  EXPECT_EQ(lines[1].substr(0, 5), "2.   ");
  EXPECT_EQ(lines[2], std::string(62, '-'));
  EXPECT_EQ(lines[18].substr(0, 5), "2.   ");
  EXPECT_EQ(lines[19], std::string(62, '-'));
}

TEST_F(PingLogTest, StoppingAutoSavingMidSessionWritesNoMoreAndNoClosingBlock) {
  log.SetMode(LogMode::All);
  session.StartPingSession("10.0.0.1");
  Tick();
  log.StopSaving();
  Tick();
  session.StopPingSession();
  auto lines = CrLfLines(ReadAll(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 2), "1.");
}

// Turned on after the first echo, in each mode: the running session writes the lines
// of the later echoes that the mode lets through, then its closing block at the stop
// (which counts the whole session).
TEST_F(PingLogTest, TurningAutoSavingOnMidSessionWritesTheLaterLinesAndTheClosingBlock) {
  const std::string lost = "2.   03/14 09:26:53  Request  timed  out.";
  const std::string unreach = "3.   03/14 09:26:53  ip dest host unreachable";
  const std::string ok2 = "4.   03/14 09:26:53  10.0.0.1  time<1ms  TTL=64";
  struct Case { LogMode mode; std::vector<std::string> lines; };
  const Case cases[] = {{LogMode::All, {lost, unreach, ok2}},
                        {LogMode::Timeouts, {lost}},
                        {LogMode::Successes, {unreach, ok2}}};
  for (const auto& c : cases) {
    log.StopSaving();
    ASSERT_TRUE(PingLog::PrepareFile(path, ExistingLog::Replace));
    probe.script = {{0, 12, 64}, {11010, 0, 0}, {11003, 0, 0}, {0, 0, 64}};
    session.StartPingSession("10.0.0.1");
    Tick();
    EXPECT_EQ(ReadAll(path), "");
    log.UseFile(path, c.mode);
    for (int i = 0; i < 3; ++i) Tick();
    session.StopPingSession();
    auto lines = CrLfLines(ReadAll(path));
    ASSERT_EQ(lines.size(), c.lines.size() + 16) << static_cast<int>(c.mode);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(lines[i].size(), 100 - 4u);
      EXPECT_EQ(lines[i].substr(0, c.lines[i].size()), c.lines[i]);
      EXPECT_EQ(lines[i].find_last_not_of(' ') + 1, c.lines[i].size());
    }
    const std::size_t b = c.lines.size();
    EXPECT_EQ(lines[b], std::string(62, '-'));
    EXPECT_EQ(lines[b + 2], "IP:   10.0.0.1       ");
    EXPECT_EQ(lines[b + 4], "Sent:   4");
    EXPECT_EQ(lines[b + 7], "Loss Rate:   50.00 %");
    EXPECT_EQ(lines[b + 15], " ");
  }
  EXPECT_TRUE(view.failures.empty());
}

// Turned on mid-session with a mode that lets none of the later lines through: the
// closing block still comes.
TEST_F(PingLogTest, TurnedOnMidSessionTheClosingBlockComesWithoutAnyLine) {
  log.StopSaving();
  session.StartPingSession("10.0.0.1");
  Tick();
  log.UseFile(path, LogMode::Timeouts);
  Tick();
  session.StopPingSession();
  auto lines = CrLfLines(ReadAll(path));
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], std::string(62, '-'));
  EXPECT_EQ(lines[4], "Sent:   2");
}

// Another file chosen while a session runs: its further lines and its closing block go
// there; the earlier file keeps what it had. Stopping first writes nothing meanwhile.
TEST_F(PingLogTest, SwitchingToAnotherFileMidSessionSendsTheRestThere) {
  const std::string other = dir.filePath("other.txt").toStdString();
  for (const bool stopFirst : {true, false}) {
    ASSERT_TRUE(PingLog::PrepareFile(path, ExistingLog::Replace));
    ASSERT_TRUE(PingLog::PrepareFile(other, ExistingLog::Replace));
    log.UseFile(path, LogMode::All);
    session.StartPingSession("10.0.0.1");
    Tick();  // 1: to the first file
    if (stopFirst) {
      log.StopSaving();
      Tick();  // 2: nowhere
    }
    log.UseFile(other, LogMode::All);
    Tick();  // to the other file
    session.StopPingSession();
    auto first = CrLfLines(ReadAll(path));
    ASSERT_EQ(first.size(), 1u) << stopFirst;
    EXPECT_EQ(first[0].substr(0, 2), "1.");
    auto second = CrLfLines(ReadAll(other));
    ASSERT_EQ(second.size(), 1u + 16) << stopFirst;
    EXPECT_EQ(second[0].substr(0, 2), stopFirst ? "3." : "2.");
    EXPECT_EQ(second[1], std::string(62, '-'));
    EXPECT_EQ(second[5], stopFirst ? "Sent:   3" : "Sent:   2");
    // The next session writes to the file chosen last only.
    session.StartPingSession("10.0.0.1");
    Tick();
    session.StopPingSession();
    EXPECT_EQ(CrLfLines(ReadAll(path)).size(), 1u);
    EXPECT_EQ(CrLfLines(ReadAll(other)).size(), 2u * 17);
  }
}

// A file chosen mid-session that is gone by the next line: told once, auto-saving goes
// off, the session goes on.
TEST_F(PingLogTest, AFileChosenMidSessionThatCannotBeOpenedIsToldAndThePingsGoOn) {
  log.StopSaving();
  session.StartPingSession("10.0.0.1");
  Tick();
  log.UseFile(path, LogMode::All);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  Tick();
  Tick();
  EXPECT_TRUE(session.SessionRunning());
  EXPECT_EQ(session.Stats().Sent, 3);
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.failures[0].rfind("Cannot open the ping log", 0), 0u) << view.failures[0];
  EXPECT_NE(view.failures[0].find(path), std::string::npos);
  EXPECT_FALSE(log.Saving());
  session.StopPingSession();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));  // never created behind the user's back
  EXPECT_EQ(view.failures.size(), 1u);
}

TEST_F(PingLogTest, ALogThatCannotBeOpenedStopsTheStartWithAMessage) {
  log.SetMode(LogMode::All);
  ASSERT_EQ(::unlink(path.c_str()), 0);  // deleted after it was chosen
  session.StartPingSession("10.0.0.1");
  EXPECT_FALSE(session.SessionRunning());
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_NE(view.failures[0].find(path), std::string::npos);
  EXPECT_FALSE(view.failures[0].ends_with(")"));  // the window adds its decoration, not the engine
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));  // never created behind the user's back
}

TEST_F(PingLogTest, AFailedWriteIsToldOnceTurnsSavingOffAndTheSessionGoesOn) {
  log.SetMode(LogMode::All);
  int stopped = 0;
  QObject::connect(&session, &PingSession::logSavingStopped, [&stopped] { ++stopped; });
  {
    testing::FileSizeLimit full(150);  // room for one 102-byte line, not two
    session.StartPingSession("10.0.0.1");
    ASSERT_TRUE(session.SessionRunning());
    for (int i = 0; i < 3; ++i) Tick();
    session.StopPingSession();
  }
  EXPECT_EQ(session.Stats().Sent, 3);
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.failures[0].rfind("Cannot write the ping log " + path + ": ", 0), 0u) << view.failures[0];
  EXPECT_NE(view.failures[0].find("File too large. Logging has stopped"), std::string::npos) << view.failures[0];
  EXPECT_EQ(stopped, 1);
  EXPECT_TRUE(session.LogWriteFailed());
  EXPECT_FALSE(log.Saving());
  EXPECT_EQ(log.Mode(), LogMode::None);
  EXPECT_EQ(CrLfLines(ReadAll(path)).size(), 1u);  // the line that fitted, nothing cut
  session.StartPingSession("10.0.0.1");  // auto-saving is off now: nothing more to tell
  Tick();
  session.StopPingSession();
  EXPECT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(CrLfLines(ReadAll(path)).size(), 1u);
}

// Paths that only look like files are refused when chosen and when a session opens
// them, without being opened (a pipe would block).
TEST(PingLogFiles, APipeADeviceAFolderOrAKernelFileIsRefused) {
  QTemporaryDir dir;
  const std::string fifo = dir.filePath("pipe").toStdString();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.path().toStdString();
  struct Case {
    std::string path, why;
  };
  const Case cases[] = {{fifo, "pipe (FIFO)"},
                        {"/dev/null", "device"},
                        {folder, "folder"},
                        {"/proc/self/status", "kernel"},
                        {"/proc/self/no-such-file", "kernel"}};
  for (const Case& c : cases) {
    for (ExistingLog existing : {ExistingLog::Append, ExistingLog::Replace}) {
      Status prepared = PingLog::PrepareFile(c.path, existing);
      ASSERT_FALSE(prepared) << c.path;
      EXPECT_EQ(prepared.error().rfind("Cannot use " + c.path + " as the ping log: ", 0), 0u) << prepared.error();
      EXPECT_NE(prepared.error().find(c.why), std::string::npos) << prepared.error();
    }
    PingLog log;
    log.UseFile(c.path, LogMode::All);  // something else took the chosen file's place
    EXPECT_FALSE(log.OpenStream()) << c.path;
    EXPECT_FALSE(log.StreamOpen());
  }
  struct stat st {};
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // never removed nor replaced
}

TEST(PingLogFiles, PrepareFileKeepsOrReplacesAndReportsFailures) {
  QTemporaryDir dir;
  std::string path = dir.filePath("log.txt").toStdString();
  { std::ofstream(path) << "keep"; }
  EXPECT_TRUE(PingLog::PrepareFile(path, ExistingLog::Append));
  EXPECT_EQ(ReadAll(path), "keep");
  ::chmod(path.c_str(), 0444);  // read-only files are replaced too
  const mode_t umask = ::umask(022);
  EXPECT_TRUE(PingLog::PrepareFile(path, ExistingLog::Replace));
  ::umask(umask);
  EXPECT_EQ(ReadAll(path), "");
  struct stat made {};
  ASSERT_EQ(::stat(path.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0644u);
  std::string fresh = dir.filePath("fresh.txt").toStdString();
  for (ExistingLog existing : {ExistingLog::Replace, ExistingLog::Append}) {
    EXPECT_TRUE(PingLog::PrepareFile(fresh, existing));  // a missing file is created empty
    EXPECT_TRUE(PingLog::FileExists(fresh));
    EXPECT_EQ(ReadAll(fresh), "");
    ASSERT_EQ(::unlink(fresh.c_str()), 0);
  }
  std::string missingFolder = dir.filePath("no/such/folder/log.txt").toStdString();
  Status created = PingLog::PrepareFile(missingFolder, ExistingLog::Append);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), "Cannot create " + missingFolder + ": No such file or directory");
  std::string folder = dir.filePath("a-folder").toStdString();
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(folder)));
  Status replaced = PingLog::PrepareFile(folder, ExistingLog::Replace);
  ASSERT_FALSE(replaced);
  // Refused before anything is removed (it used to fail at the removal).
  EXPECT_EQ(replaced.error(), "Cannot use " + folder + " as the ping log: it is a folder");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(folder)).isDir());
}

}  // namespace
}  // namespace korvane
