// SIGCHLD as an ordinary Qt signal: a watched child is reaped and told once, with how it
// ended; a child started elsewhere is left for its owner.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <map>
#include <string>

#include "platform/process/child_exit_watch.h"
#include "platform/process/process_spawn.h"

namespace korvane {
namespace {

template <class Done>
bool RunEventsUntil(Done done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

ProcessId StartShell(const std::string& script) {
  Result<ProcessId> child = SpawnProcess("/bin/sh", {"sh", "-c", script});
  EXPECT_TRUE(child.ok()) << child.error();
  return child.value_or(-1);
}

bool IsZombieOrGone(ProcessId pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

TEST(ChildExitWatchTest, EachWatchedChildIsReapedAndToldWithHowItEnded) {
  ChildExitWatch watch;
  ASSERT_TRUE(watch.Install().ok());
  std::map<ProcessId, bool> ended;
  QObject::connect(&watch, &ChildExitWatch::ended, [&](ProcessId child, bool clean) {
    EXPECT_FALSE(ended.contains(child)) << "told once";
    ended[child] = clean;
  });
  const struct {
    const char* script;
    bool clean;
  } cases[] = {{"exit 0", true}, {"exit 1", false}, {"kill -9 $$", false}, {"sleep 0.3", true}};
  std::map<ProcessId, bool> expected;
  for (const auto& c : cases) {
    const ProcessId child = StartShell(c.script);
    watch.Watch(child);
    expected[child] = c.clean;
  }
  EXPECT_TRUE(RunEventsUntil([&] { return ended.size() == expected.size(); }));
  EXPECT_EQ(ended, expected);
  EXPECT_EQ(watch.Watched(), 0);
  for (const auto& [child, clean] : expected) EXPECT_NE(::kill(child, 0), 0) << child << " reaped, no zombie";
}

TEST(ChildExitWatchTest, AChildNotWatchedIsLeftForItsOwner) {
  ChildExitWatch watch;
  ASSERT_TRUE(watch.Install().ok());
  int told = 0;
  QObject::connect(&watch, &ChildExitWatch::ended, [&](ProcessId, bool) { ++told; });
  const ProcessId foreign = StartShell("exit 3");
  const ProcessId ours = StartShell("sleep 0.2");
  watch.Watch(ours);
  EXPECT_TRUE(RunEventsUntil([&] { return told == 1; }));
  // The foreign one has ended meanwhile and waits, unreaped, for its owner.
  EXPECT_TRUE(RunEventsUntil([&] { return IsZombieOrGone(foreign); }));
  int status = 0;
  ASSERT_EQ(::waitpid(foreign, &status, 0), foreign);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(told, 1);
}

// The opener of a file can end before its watch exists: its SIGCHLD came too early to
// reach the watch's pipe, and it must still be told.
TEST(ChildExitWatchTest, AChildThatEndedBeforeTheWatchIsStillTold) {
  const ProcessId child = StartShell("exit 3");
  ASSERT_TRUE(RunEventsUntil([&] { return IsZombieOrGone(child); }));
  ChildExitWatch watch;
  ASSERT_TRUE(watch.Install().ok());
  std::map<ProcessId, bool> ended;
  QObject::connect(&watch, &ChildExitWatch::ended, [&](ProcessId c, bool clean) { ended[c] = clean; });
  watch.Watch(child);
  EXPECT_TRUE(RunEventsUntil([&] { return !ended.empty(); }));
  EXPECT_EQ(ended, (std::map<ProcessId, bool>{{child, false}}));
  EXPECT_NE(::kill(child, 0), 0) << "reaped, no zombie";
}

}  // namespace
}  // namespace korvane
