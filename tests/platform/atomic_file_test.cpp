// Replacing a file whole: the new content and mode on success, and on every failure the
// old file byte for byte and no temporary file left. The failures are ones that hold for
// root too (permission bits do not stop root): a folder that is a file, a folder or a
// pipe in the file's place, a stale temporary name that cannot be removed, a file size
// limit.
#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the CR LF and the 0x01 and 0xff bytes of the old content compare byte
// for byte. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// chmod runs after the write, so the file ends with exactly these bits whatever the umask is. A
// file that already exists keeps its old bits until that call.
void WriteBytes(const fs::path& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << bytes;
  ::chmod(path.c_str(), mode);
}

// Masks off the file type and keeps the permission, setuid, setgid and sticky bits. A failed stat
// leaves the zeroed struct, so it gives 0.
unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The names in a folder, sorted: a temporary file left behind shows up here.
std::vector<std::string> Names(const fs::path& folder) {
  // directory_iterator leaves out "." and "..". Sorting makes the comparison independent of the
  // order the folder is listed in.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class AtomicFile : public ::testing::Test {
 protected:
  // A fixed umask of 022 is what makes a new file come out 0666 & ~022 = 0644, as the first case
  // expects. TearDown puts the process's old mask back.
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  // folder_ must be declared before dir_: members are built in declaration order, and dir_'s
  // initializer reads folder_.path().
  testing::TempFolder folder_{"korvane-atomic"};
  const fs::path dir_ = folder_.path();
  mode_t oldMask_ = 0;
};

TEST_F(AtomicFile, WritesReplacesAndKeeps) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> before;  // given the file's path
    ReplaceOptions options;
    std::string bytes;    // written
    std::string content;  // in the file afterwards
    unsigned mode;
  };
  const std::string fresh = "new content\n";
  const std::vector<Case> cases = {
      {"a new file: 0666 less the umask", [](const fs::path&) {}, {}, fresh, fresh, 0644},
      {"an existing file: replaced, its mode kept", [](const fs::path& p) { WriteBytes(p, "old", 0640); }, {},
       fresh, fresh, 0640},
      {"a mode asked for", [](const fs::path& p) { WriteBytes(p, "old", 0600); }, {.mode = 0755}, fresh, fresh,
       0755},
      {"keep existing: an existing file wins", [](const fs::path& p) { WriteBytes(p, "theirs", 0600); },
       {.mode = 0755, .keepExisting = true}, fresh, "theirs", 0600},
      {"keep existing: nothing there", [](const fs::path&) {}, {.mode = 0755, .keepExisting = true}, fresh, fresh,
       0755},
      {"a fixed temporary name: a stale one is replaced",
       [](const fs::path& p) { WriteBytes(p.string() + ".tmp", "half"); },
       {.mode = std::nullopt, .fixedTempName = true}, fresh, fresh, 0644},
      {"empty content", [](const fs::path& p) { WriteBytes(p, "old"); }, {}, "", "", 0644},
  };
  // Each case gets its own numbered subfolder, so nothing one case leaves behind is seen by the
  // next.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / std::to_string(n++);
    fs::create_directory(folder);
    const fs::path file = folder / "file";
    c.before(file);
    const Status replaced = ReplaceFileAtomically(file, c.bytes, c.options);
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(ReadBytes(file), c.content);
    EXPECT_EQ(ModeOf(file), c.mode);
    // Only "file" may remain. This proves the temporary file is gone, and in the fixed-name case
    // also the stale "file.tmp" that was there before.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"file"});
  }
}

TEST_F(AtomicFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    std::string path;                      // below the test folder
    std::function<void()> before;
    std::string reason;                    // part of the message
  };
  // The carriage return, the control byte and the 0xff byte mean that a text-mode or re-encoded
  // copy would not compare equal.
  const std::string old = "old content, byte for byte\r\n\x01\xff";
  auto existing = [&] { WriteBytes(dir_ / "list", old, 0640); };
  const std::vector<Case> cases = {
      {"its folder is a file", "plain/file", [&] { WriteBytes(dir_ / "plain", old); }, "Not a directory"},
      {"its folder is missing", "missing/file", [] {}, "No such file or directory"},
      {"a folder in its place", "taken", [&] { fs::create_directory(dir_ / "taken"); }, "not a regular file"},
      {"a pipe in its place", "pipe", [&] { ::mkfifo((dir_ / "pipe").c_str(), 0600); }, "not a regular file"},
      {"a stale temporary name that cannot be removed", "list",
       [&] {
         existing();
         fs::create_directories(dir_ / "list.tmp" / "inside");
       },
       "list.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole test folder is emptied and made again, so namesBefore lists only what this case's
    // before step made.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.before();
    const std::vector<std::string> namesBefore = Names(dir_);
    const fs::path path = dir_ / c.path;
    // The fixed temporary name is asked for only in the "list" case. There the stale "list.tmp"
    // folder, with an entry inside that blocks its removal, is the name the call must get past.
    const Status replaced =
        ReplaceFileAtomically(path, "new", {.mode = std::nullopt, .fixedTempName = c.path == "list"});
    EXPECT_FALSE(replaced.ok());
    EXPECT_NE(replaced.error().find(c.reason), std::string::npos) << replaced.error();
    // Every failure message must also name the test folder, not just the reason.
    EXPECT_NE(replaced.error().find(dir_.string()), std::string::npos) << replaced.error();
    EXPECT_EQ(Names(dir_), namesBefore);
    // Only the last case makes "list", so this check applies there alone: its content and 0640
    // mode must be unchanged.
    if (fs::is_regular_file(dir_ / "list")) {
      EXPECT_EQ(ReadBytes(dir_ / "list"), old);
      EXPECT_EQ(ModeOf(dir_ / "list"), 0640u);
    }
  }
}

// A write that fails half-way (here: past the file size limit, as a full disk would).
TEST_F(AtomicFile, AWriteThatFailsHalfWayLeavesTheOldFile) {
  const fs::path file = dir_ / "list";
  const std::string old = "the old list\n";
  WriteBytes(file, old, 0600);
  // Going past RLIMIT_FSIZE sends SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error instead. With a 4096-byte limit against 100000 bytes,
  // it fails part way through.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &saved), 0);
  rlimit limit{}, savedLimit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedLimit), 0);
  limit = savedLimit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const Status replaced = ReplaceFileAtomically(file, std::string(100000, 'x'));
  // The limit and the handler are put back before any checks, so the reads and file listings that
  // follow run without the 4096-byte limit.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &savedLimit), 0);
  ::sigaction(SIGXFSZ, &saved, nullptr);
  EXPECT_FALSE(replaced.ok());
  // rfind(prefix, 0) == 0 checks that the message starts with "Cannot write <path>: ".
  EXPECT_EQ(replaced.error().rfind("Cannot write " + file.string() + ": ", 0), 0u) << replaced.error();
  EXPECT_EQ(ReadBytes(file), old);
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"list"});
}

TEST_F(AtomicFile, SymbolicLinksAreFollowedOnlyWhenAsked) {
  const fs::path real = dir_ / "real", link = dir_ / "link";
  for (bool follow : {true, false}) {
    SCOPED_TRACE(follow ? "followed" : "replaced");
    // The loop runs the followed case first, which leaves the link in place. The link is removed
    // before it is made again; in the other case it becomes a regular file.
    fs::remove(link);
    WriteBytes(real, "old", 0640);
    fs::create_symlink("real", link);
    const Status replaced = ReplaceFileAtomically(link, "new", {.mode = std::nullopt, .followSymlink = follow});
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    // Followed: the link stays a link and its target gets the new bytes. Not followed: the link
    // itself is replaced by a regular file, and "real" keeps "old". Either way "real" keeps 0640.
    EXPECT_EQ(fs::is_symlink(link), follow);
    EXPECT_EQ(ReadBytes(real), follow ? "new" : "old");
    EXPECT_EQ(ReadBytes(link), "new");
    EXPECT_EQ(ModeOf(real), 0640u);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"link", "real"}));
  }
}

TEST(PathKind, TellsWhatIsThere) {
  EXPECT_EQ(*KindOfPath("/"), PathKind::Folder);
  // A character device such as /dev/null is neither a file nor a folder, so it counts as Other.
  EXPECT_EQ(*KindOfPath("/dev/null"), PathKind::Other);
  EXPECT_EQ(*KindOfPath("/nonexistent/korvane"), PathKind::Missing);
  EXPECT_EQ(*KindOfPath("/proc/self/status"), PathKind::File);
  // A path below a regular file is an error (ENOTDIR), not Missing. The message names the full
  // path.
  const Result<PathKind> below = KindOfPath("/proc/self/status/x");  // below a file
  EXPECT_FALSE(below.ok());
  EXPECT_NE(below.error().find("/proc/self/status/x: Not a directory"), std::string::npos) << below.error();
}

}  // namespace
}  // namespace korvane
