// Starting programs: the arguments reach the program unchanged and no shell reads them,
// a failure says why, no descriptor of ours above the standard three is inherited, the
// standard streams and the process group are as asked, and signal handling starts from
// the defaults.
#include "platform/process/process_spawn.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/output_pipe.h"
#include "tests/platform/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class ProcessSpawn : public ::testing::Test {
 protected:

  // Runs the program with its standard output into a file and returns what it printed
  // once it has ended (bounded: about 20 s).
  std::string Run(const std::string& program, const std::vector<std::string>& argv, SpawnOptions options = {}) {
    const std::string out = (dir_ / "out").string();
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GT(fd, 2);
    options.output = ChildStream::To(fd);
    Result<ProcessId> child = SpawnProcess(program, argv, options);
    ::close(fd);
    EXPECT_TRUE(child.ok()) << child.error();
    if (!child.ok()) return {};
    bool ended = false;
    for (int i = 0; i < 4000 && !ended; ++i) {
      ended = ReapIfEnded(*child);
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended) << program;
    std::ifstream in(out);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::TempFolder folder_{"korvane-spawn"};
  const fs::path dir_ = folder_.path();
};

TEST_F(ProcessSpawn, ArgumentsArriveUnchangedAndNoShellReadsThem) {
  const std::string mark = (dir_ / "MARK").string();
  const std::vector<std::string> odd = {
      "two words", "it's", "\"quoted\"", "a;b", "; touch " + mark, "$(touch " + mark + ")",
      "`touch " + mark + "`", "| touch " + mark, "> " + mark, "*", "", "back\\slash", "tab\there",
  };
  std::vector<std::string> argv = {"sh", "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"};
  argv.insert(argv.end(), odd.begin(), odd.end());
  std::string expected;
  for (const std::string& a : odd) expected += "[" + a + "]\n";
  EXPECT_EQ(Run("/bin/sh", argv), expected);
  // And a program that is no shell gets them as plain text too.
  EXPECT_EQ(Run("/bin/echo", {"echo", "hello ; touch " + mark}), "hello ; touch " + mark + "\n");
  EXPECT_FALSE(fs::exists(mark));
}

TEST_F(ProcessSpawn, ArgumentZeroIsAsGiven) {
  EXPECT_EQ(Run("/bin/sh", {"a name of my own", "-c", "echo \"$0\""}), "a name of my own\n");
}

TEST_F(ProcessSpawn, FailuresSayWhy) {
  const std::string plain = (dir_ / "plain").string();
  std::ofstream(plain) << "not a program\n";
  const struct {
    std::string program;
    std::string reason;
  } cases[] = {
      {"/nonexistent/korvane/program", "No such file or directory"},
      {plain, "Permission denied"},  // not executable, for root too
      {dir_.string(), "Permission denied"},
  };
  for (const auto& c : cases) {
    const Result<ProcessId> child = SpawnProcess(c.program, {c.program});
    EXPECT_FALSE(child.ok()) << c.program;
    EXPECT_EQ(child.error(), c.program + ": " + c.reason);
  }
}

TEST_F(ProcessSpawn, NoDescriptorAboveTheStandardThreeIsInherited) {
  const int stray = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
  ASSERT_GT(stray, 2);
  const std::string fd = std::to_string(stray);
  const std::string out = Run("/bin/sh", {"sh", "-c", "test -e /proc/$$/fd/" + fd + " && echo leaked || echo closed"});
  ::close(stray);
  EXPECT_EQ(out, "closed\n");
}

TEST_F(ProcessSpawn, StandardStreamsAsAsked) {
  OutputPipe pipe;
  ASSERT_EQ(pipe.Open(), 0);
  const std::string script = "readlink /proc/$$/fd/0; readlink /proc/$$/fd/2";
  const std::string kept = Run("/bin/sh", {"sh", "-c", script});
  std::istringstream lines(kept);
  std::string input, error;
  std::getline(lines, input);
  std::getline(lines, error);
  char ours[4096] = {};
  ASSERT_GT(::readlink("/proc/self/fd/2", ours, sizeof ours - 1), 0);
  EXPECT_EQ(error, ours) << "kept: the same standard error as ours";
  SpawnOptions quiet;
  quiet.input = ChildStream::DevNull();
  quiet.error = ChildStream::DevNull();
  EXPECT_EQ(Run("/bin/sh", {"sh", "-c", script}, quiet), "/dev/null\n/dev/null\n");
}

TEST_F(ProcessSpawn, OwnProcessGroupWhenAsked) {
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own group" : "our group");
    SpawnOptions options;
    options.ownProcessGroup = own;
    const std::string out = Run("/bin/sh", {"sh", "-c", "echo $$; cut -d' ' -f5 /proc/$$/stat"}, options);
    std::istringstream lines(out);
    std::string pid, group;
    std::getline(lines, pid);
    std::getline(lines, group);
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(group, own ? pid : std::to_string(::getpgrp()));
  }
}

// Ignored and blocked signals of ours are not passed on: the program's /proc status
// shows none ignored and none blocked (but for signals 32 and 33, which the C library
// keeps for itself and no program can change).
TEST_F(ProcessSpawn, SignalsStartFromTheDefaults) {
  struct sigaction ignore {}, savedPipe {}, savedInt {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &savedPipe);
  ::sigaction(SIGINT, &ignore, &savedInt);
  sigset_t block, savedMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  ::pthread_sigmask(SIG_BLOCK, &block, &savedMask);
  const std::string status = Run("/bin/cat", {"cat", "/proc/self/status"});
  ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
  ::sigaction(SIGPIPE, &savedPipe, nullptr);
  ::sigaction(SIGINT, &savedInt, nullptr);
  auto mask = [&status](const std::string& name) {
    const std::size_t at = status.find(name + ":\t");
    return at == std::string::npos ? ~0ull : std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 16);
  };
  constexpr unsigned long long kLibraryOwn = (1ull << 31) | (1ull << 32);
  EXPECT_EQ(mask("SigIgn") & ~kLibraryOwn, 0u) << status;
  EXPECT_EQ(mask("SigBlk") & ~kLibraryOwn, 0u) << status;
  EXPECT_EQ(mask("SigCgt"), 0u) << status;
}

TEST(RunningProgram, PathOfThisTest) {
  const std::string path = RunningProgramPath();
  EXPECT_EQ(fs::path(path).filename(), "platform_tests");
  EXPECT_EQ(CurrentProcessId(), ::getpid());
}

}  // namespace
}  // namespace korvane
