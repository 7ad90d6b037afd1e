// Paths the program writes for the user: a symbolic link in a shared sticky folder (such
// as /tmp) is followed only under the kernel's protected_symlinks rule, by the resolver,
// by the atomic replace (exports, metrics, the list file) and by the appending open (the
// log); links the user may follow still work. Another user's link needs root to make
// (lchown); those cases are skipped without it.
#include "platform/files/safe_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/atomic_file.h"
#include "tests/platform/temp_folder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 65534;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ::chmod(path.c_str(), 0600);
}

TEST(SafePath, TheKernelsRule) {
  struct Case {
    const char* what;
    unsigned linkOwner, folderMode, folderOwner, follower;
    bool allowed;
  };
  const Case cases[] = {
      {"another's link, sticky folder anyone may write", 65534, 01777, 0, 0, false},
      {"the follower's own link there", 0, 01777, 0, 0, true},
      {"the folder owner's link there", 65534, 01777, 65534, 0, true},
      {"another's link, a non-root follower", 65534, 01777, 0, 1000, false},
      {"not sticky: the rule does not apply", 65534, 0777, 0, 0, true},
      {"sticky, only the group may write: the rule does not apply", 65534, 01775, 0, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MayFollowLink(c.linkOwner, c.folderMode, c.folderOwner, c.follower), c.allowed) << c.what;
}

class SafePathFiles : public ::testing::Test {
 protected:
  testing::TempFolder folder_{"korvane-safe-path"};
  const fs::path dir_ = folder_.path();
  const fs::path secret_ = dir_ / "secret";  // a file only its owner may write

  // A folder with `mode` (sticky and open to all by default) owned by `owner`.
  fs::path SharedFolder(const std::string& name, mode_t mode, uid_t owner) {
    const fs::path shared = dir_ / name;
    fs::create_directory(shared);
    EXPECT_EQ(::chmod(shared.c_str(), mode), 0);
    EXPECT_EQ(::chown(shared.c_str(), owner, owner), 0);
    return shared;
  }
  fs::path Link(const fs::path& folder, const fs::path& to, uid_t owner) {
    const fs::path link = folder / "link";
    fs::create_symlink(to, link);
    EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
    return link;
  }
};

// Every writer, for a link to the secret file in a folder of each kind.
TEST_F(SafePathFiles, LinksInSharedFoldersAreFollowedOnlyUnderTheRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user need root (lchown) to make";
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // the other uid may look in
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t folderOwner, linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"planted by another user in a sticky folder anyone may write", 01777, 0, kOther, false},
      {"our own link there", 01777, 0, 0, true},
      {"the folder owner's own link", 01777, kOther, kOther, true},
      {"another user's link in a folder that is not sticky", 0777, 0, kOther, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path shared = SharedFolder("shared" + std::to_string(n++), c.folderMode, c.folderOwner);
    const fs::path link = Link(shared, secret_, c.linkOwner);
    WriteBytes(secret_, "secret");

    const Result<std::string> resolved = ResolveWritePath(link);
    EXPECT_EQ(resolved.ok(), c.followed) << resolved.error();
    const Status replaced = ReplaceFileAtomically(link, "export", {.mode = std::nullopt, .followSymlink = true});
    EXPECT_EQ(replaced.ok(), c.followed) << replaced.error();
    EXPECT_EQ(ReadBytes(secret_), c.followed ? "export" : "secret");
    EXPECT_TRUE(fs::is_symlink(link));
    // The path under the link too: a folder link is refused the same way.
    const Status below = ReplaceFileAtomically((link / "x").string(), "x");
    if (!c.followed) {
      EXPECT_FALSE(below.ok());
      EXPECT_NE(below.error().find("Will not write " + (link / "x").string()), std::string::npos) << below.error();
    }

    WriteBytes(secret_, "secret");
    const Result<int> fd = OpenForAppend(link, false);
    EXPECT_EQ(fd.ok(), c.followed) << fd.error();
    if (fd.ok()) {
      EXPECT_EQ(::write(*fd, "+log", 4), 4);
      ::close(*fd);
    }
    EXPECT_EQ(ReadBytes(secret_), c.followed ? "secret+log" : "secret");
    // Replacing the link itself (the metrics file does): another user's entry in a sticky
    // folder is left alone as well.
    WriteBytes(secret_, "secret");
    const Status replacedLink = ReplaceFileAtomically(link, "metrics");
    EXPECT_EQ(replacedLink.ok(), c.followed) << replacedLink.error();
    EXPECT_EQ(fs::is_symlink(link), !c.followed);
    EXPECT_EQ(ReadBytes(secret_), "secret");
    if (!c.followed) {
      for (const std::string& error : {resolved.error(), replaced.error(), fd.error(), replacedLink.error()}) {
        EXPECT_EQ(error.rfind("Will not write " + link.string() + ": ", 0), 0u) << error;
        EXPECT_NE(error.find("uid 65534"), std::string::npos) << error;
        EXPECT_NE(error.find(shared.string()), std::string::npos) << error;
      }
    }
  }
}

TEST_F(SafePathFiles, ResolvesLikeTheKernel) {
  fs::create_directory(dir_ / "real");
  WriteBytes(dir_ / "real" / "file", "x");
  fs::create_symlink("real", dir_ / "rel");          // relative target
  fs::create_symlink(dir_ / "real" / "file", dir_ / "abs");
  fs::create_symlink("loop", dir_ / "loop");
  const std::string d = dir_.string();
  struct Case {
    std::string path;
    bool followLast;
    std::string expected;  // empty: refused
  };
  const Case cases[] = {
      {d + "/rel/file", true, d + "/real/file"},
      {d + "/abs", true, d + "/real/file"},
      {d + "/abs", false, d + "/abs"},
      {d + "/real/./../rel/missing/more", true, d + "/real/missing/more"},
      {d + "//real/", true, d + "/real"},
      {d + "/loop", true, ""},
      {d + "/loop", false, d + "/loop"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    const Result<std::string> resolved = ResolveWritePath(c.path, c.followLast);
    EXPECT_EQ(resolved.ok(), !c.expected.empty()) << c.path << ": " << resolved.error();
    if (resolved.ok()) {
      EXPECT_EQ(*resolved, c.expected) << c.path;
    }
  }
  // A relative path starts at the current folder.
  const fs::path before = fs::current_path();
  fs::current_path(dir_ / "real");
  const Result<std::string> relative = ResolveWritePath("../rel/file");
  fs::current_path(before);
  ASSERT_TRUE(relative.ok()) << relative.error();
  EXPECT_EQ(*relative, d + "/real/file");
}

// Two paths name one file when the files they replace are one.
TEST_F(SafePathFiles, ReplacedFileOfTellsWhenTwoPathsAreOneFile) {
  fs::create_directory(dir_ / "real");
  WriteBytes(dir_ / "real" / "file", "x");
  fs::create_symlink("real", dir_ / "rel");
  fs::create_symlink(dir_ / "real" / "file", dir_ / "own-link");
  fs::create_symlink(dir_ / "real" / "nothing", dir_ / "dangling");
  const std::string d = dir_.string();
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {d + "/real/file", d + "/rel/file", true},
      {d + "/real/file", d + "/own-link", true},
      {d + "/real/./file", d + "/real/../real/file", true},
      {d + "/real/new", d + "/rel/new", true},
      // A link that leads nowhere is replaced itself, not the file it names.
      {d + "/dangling", d + "/real/nothing", false},
      {d + "/real/file", d + "/real/other", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplacedFileOf(c.a) == ReplacedFileOf(c.b), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace korvane
