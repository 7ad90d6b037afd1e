// The list file shared by several processes: a writer killed at random moments never
// leaves a missing or cut file, and two instances adding at once lose nothing.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/list_file.h"
#include "lists/engine/address_list_store.h"
#include "platform/files/data_folder.h"
#include "tests/engine/list_test_support.h"

extern char** environ;

namespace korvane {
namespace {

namespace fs = std::filesystem;

// A started helper; its standard output comes through outFd.
struct Helper {
  pid_t pid = -1;
  int outFd = -1;
};

Helper StartHelper(const std::vector<std::string>& args) {
  Helper h;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return h;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::vector<std::string> all = {LIST_FILE_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (::posix_spawn(&h.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) h.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  h.outFd = pipeFds[0];
  return h;
}

// Waits at most `limit` for the helper to end; kills it when it does not. Exit status, or
// -1 when it had to be killed or died by a signal.
int WaitHelper(Helper& h, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(h.pid, &status, WNOHANG);
    if (done == h.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(h.pid, SIGKILL);
      ::waitpid(h.pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(h.outFd);
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ListProcesses, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewList) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  AddressListStore store(folder, {0, std::chrono::milliseconds(5000)});
  const std::string contentA = ListFileContent(testing::CrashLinesA());
  const std::string contentB = ListFileContent(testing::CrashLinesB());
  ASSERT_EQ(store.RewriteListFile(testing::CrashLinesA()).error(), "");

  std::mt19937 random(20240611u);
  std::uniform_int_distribution<int> delayMicros(0, 3000);
  int killedMidWrite = 0;
  const int kills = 200;
  for (int i = 0; i < kills; ++i) {
    Helper h = StartHelper({"rewrite-loop", folder});
    ASSERT_GT(h.pid, 0);
    // Wait (bounded) until it has finished one rewrite and is in its loop.
    pollfd p{h.outFd, POLLIN, 0};
    char ready = 0;
    bool started = ::poll(&p, 1, 20000) == 1 && ::read(h.outFd, &ready, 1) == 1 && ready == 'R';
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ::kill(h.pid, SIGKILL);
    int status = WaitHelper(h, std::chrono::seconds(20));
    ASSERT_TRUE(started) << "helper did not start, kill " << i;
    ASSERT_EQ(status, -1) << "helper ended by itself, kill " << i;

    ASSERT_TRUE(fs::exists(store.FilePath())) << "list missing after kill " << i;
    std::string now = testing::ReadBytes(store.FilePath());
    ASSERT_TRUE(now == contentA || now == contentB)
        << "cut list after kill " << i << ": " << now.size() << " bytes";
    if (fs::exists(store.FilePath() + ".tmp")) ++killedMidWrite;
  }
  // The kills did land inside rewrites (a temporary file was left behind), so the checks
  // above saw the moments that matter.
  EXPECT_GT(killedMidWrite, 0);
  // A later writer cleans up and goes on from a complete list.
  ListResult r = store.AddTarget("after-the-kills");
  EXPECT_TRUE(r.outcome) << r.outcome.error();
  EXPECT_FALSE(fs::exists(store.FilePath() + ".tmp"));
}

TEST(ListProcesses, TwoInstancesAddingAtOnceKeepEveryEntry) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  const std::string go = folder + "go";
  const int count = 50;
  Helper first = StartHelper({"add", folder, "first", std::to_string(count), go});
  Helper second = StartHelper({"add", folder, "second", std::to_string(count), go});
  ASSERT_GT(first.pid, 0);
  ASSERT_GT(second.pid, 0);
  testing::WriteBytes(go, "");  // both start together
  EXPECT_EQ(WaitHelper(first, std::chrono::seconds(120)), 0);
  EXPECT_EQ(WaitHelper(second, std::chrono::seconds(120)), 0);

  AddressListStore store(folder, {0, std::chrono::milliseconds(5000)});
  ListResult r = store.LoadTargetList();
  ASSERT_TRUE(r.outcome) << r.outcome.error();
  std::set<std::string> expected;
  for (int i = 0; i < count; ++i) {
    expected.insert("first-" + std::to_string(i));
    expected.insert("second-" + std::to_string(i));
  }
  EXPECT_EQ(r.entries.size(), expected.size());
  EXPECT_EQ(std::set<std::string>(r.entries.begin(), r.entries.end()), expected);
}

}  // namespace
}  // namespace korvane
