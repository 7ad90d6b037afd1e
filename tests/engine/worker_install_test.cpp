// Writing the embedded worker to disk: byte for byte the worker of this build, never
// over an existing file, only into a private folder it can run from (the runtime folder,
// else the cache folder), and never beside the program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "platform/files/data_folder.h"
#include "scanner/engine/worker_install.h"

namespace korvane {
namespace {

QByteArray ReadAll(const std::string& path) {
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

void Write(const std::string& path, const QByteArray& bytes, mode_t mode) {
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  ::chmod(path.c_str(), mode);
}

// Only the named entries: no temporary file may be left behind.
QStringList Entries(const QTemporaryDir& dir) {
  return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class WorkerInstall : public ::testing::Test {
 protected:
  QTemporaryDir data_, program_;  // program_: stands for any other folder, which stays empty
  std::string dataPath() const { return data_.path().toStdString(); }
  std::string programPath() const { return program_.path().toStdString(); }
};

TEST_F(WorkerInstall, FileNameCarriesTheVersion) { EXPECT_EQ(WorkerFileName(), "Brolvek432.exe"); }

TEST_F(WorkerInstall, WritesTheWorkerOfThisBuildByteForByte) {
  const Result<std::string> installed = InstallWorkerFile(dataPath() + "/");
  ASSERT_TRUE(installed.ok()) << installed.error();
  const std::string path = *installed;
  EXPECT_EQ(path, dataPath() + "/Brolvek432.exe");
  const QByteArray built = ReadAll(KORVANE_WORKER_FILE);
  ASSERT_GT(built.size(), 1000);
  EXPECT_EQ(ReadAll(path), built);
  EXPECT_EQ(ModeOf(path), 0755u);
  EXPECT_EQ(Entries(data_), QStringList{"Brolvek432.exe"});
  EXPECT_TRUE(Entries(program_).isEmpty());
  // The written file is a worker that runs: without a command line it says how to call it.
  EXPECT_EQ(::access(path.c_str(), X_OK), 0);
}

TEST_F(WorkerInstall, ExistingFileIsLeftUntouched) {
  const std::string path = dataPath() + "/Brolvek432.exe";
  Write(path, "an older worker", 0600);
  struct stat before {};
  ::stat(path.c_str(), &before);
  const Result<std::string> installed = InstallWorkerFile(dataPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(*installed, path);  // no trailing "/": one is added
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(ReadAll(path), QByteArray("an older worker"));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Entries(data_), QStringList{"Brolvek432.exe"});
  EXPECT_TRUE(Entries(program_).isEmpty());
}

// A folder in the worker's place is no file to run, and is left: nothing is installed.
TEST_F(WorkerInstall, DirectoryOfTheWorkersNameIsAFailure) {
  const std::string path = dataPath() + "/Brolvek432.exe";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  const Result<std::string> installed = InstallWorkerFile(dataPath());
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find(path), std::string::npos) << installed.error();
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(Entries(program_).isEmpty());
}

// A worker file that another user could have written is replaced by this build's worker,
// never run; a link in its place is replaced, not followed. The user's own sound file is
// kept (ExistingFileIsLeftUntouched).
TEST_F(WorkerInstall, AFileOthersCouldHaveWrittenIsReplaced) {
  const std::string path = dataPath() + "/Brolvek432.exe";
  const std::string outside = programPath() + "/elsewhere";
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool needsRoot;
  };
  const Case cases[] = {
      {"writable by group", [&] { Write(path, "planted", 0775); }, false},
      {"writable by others", [&] { Write(path, "planted", 0757); }, false},
      {"a link", [&] {
         Write(outside, "planted", 0755);
         ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
       }, false},
      {"another user's", [&] {
         Write(path, "planted", 0755);
         ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
       }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    c.plant();
    const Result<std::string> installed = InstallWorkerFile(dataPath());
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(*installed, path);
    EXPECT_EQ(ReadAll(path), ReadAll(KORVANE_WORKER_FILE));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(Entries(data_), QStringList{"Brolvek432.exe"});
    if (QFile::exists(QString::fromStdString(outside))) {
      EXPECT_EQ(ReadAll(outside), QByteArray("planted"));
    }
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

// A folder others may write, or another user's, takes no worker, and the reason is told;
// nothing goes anywhere else.
TEST_F(WorkerInstall, AFolderOthersMayWriteIsNotUsed) {
  const std::string path = dataPath() + "/Brolvek432.exe";
  Write(path, "planted", 0755);
  ASSERT_EQ(::chmod(dataPath().c_str(), 0777), 0);
  Result<std::string> installed = InstallWorkerFile(dataPath());
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("group or others may write it"), std::string::npos) << installed.error();
  EXPECT_EQ(ReadAll(path), QByteArray("planted"));  // not ours to touch
  EXPECT_TRUE(Entries(program_).isEmpty());
  ASSERT_EQ(::chmod(dataPath().c_str(), 0700), 0);
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(dataPath().c_str(), 65534, 65534), 0);
  installed = InstallWorkerFile(dataPath());
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("owned by another user (uid 65534)"), std::string::npos) << installed.error();
  EXPECT_EQ(ReadAll(path), QByteArray("planted"));
  ASSERT_EQ(::chown(dataPath().c_str(), ::geteuid(), ::getegid()), 0);
}

// The runtime folder when it can run programs, else the cache folder; each made private
// and the user's own, another user's never taken. The noexec test is faked, so no mount
// is needed.
TEST_F(WorkerInstall, WorkerFolderChoice) {
  const std::string t = dataPath();
  ASSERT_EQ(::mkdir((t + "/run").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((t + "/noexec-run").c_str(), 0700), 0);
  const auto noExecBelow = [t](const std::string& folder) { return folder.rfind(t + "/noexec", 0) == 0; };
  struct Case {
    const char* what;
    WorkerFolderSources sources;
    std::string expected;  // empty: none
    std::string why;       // in the failure or absent
  };
  const Case cases[] = {
      {"the runtime folder", {t + "/run", t + "/cache", t + "/home", noExecBelow}, t + "/run/korvane/", ""},
      {"runtime folder noexec: the cache folder", {t + "/noexec-run", t + "/cache", t + "/home", noExecBelow},
       t + "/cache/korvane/", ""},
      {"no runtime folder: ~/.cache", {"", "", t + "/home", noExecBelow}, t + "/home/.cache/korvane/", ""},
      {"a missing runtime folder is not made", {t + "/gone", "rel", t + "/home2", noExecBelow},
       t + "/home2/.cache/korvane/", ""},
      {"everything noexec: none", {t + "/noexec-run", t + "/noexec-cache", t + "/home", noExecBelow}, "",
       "mounted noexec"},
      {"no folder at all: none", {"", "", "", noExecBelow}, "", "no home folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result<std::string> folder = GetWorkerFolder(c.sources);
    EXPECT_EQ(folder.ok(), !c.expected.empty()) << folder.error();
    if (folder.ok()) {
      EXPECT_EQ(*folder, c.expected);
      struct stat st {};
      ASSERT_EQ(::stat(folder->c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      const Result<std::string> installed = InstallWorkerFile(*folder);
      ASSERT_TRUE(installed.ok()) << installed.error();
      EXPECT_EQ(*installed, c.expected + "Brolvek432.exe");
    } else {
      EXPECT_NE(folder.error().find(c.why), std::string::npos) << folder.error();
    }
  }
  EXPECT_FALSE(QFile::exists(QString::fromStdString(t + "/gone")));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(t + "/noexec-run/korvane")));
  EXPECT_TRUE(Entries(program_).isEmpty());
  // The real check (statvfs) takes the temporary folder, from which the tests run programs.
  EXPECT_EQ(GetWorkerFolder({t + "/run", "", t + "/home3", {}}).value_or(""), t + "/run/korvane/");

  if (::geteuid() != 0) return;
  // Another user's korvane folder in the runtime folder is not taken.
  ASSERT_EQ(::chown((t + "/run/korvane").c_str(), 65534, 65534), 0);
  const Result<std::string> foreign = GetWorkerFolder({t + "/run", t + "/cache2", t + "/home", noExecBelow});
  ASSERT_TRUE(foreign.ok()) << foreign.error();
  EXPECT_EQ(*foreign, t + "/cache2/korvane/");
}

TEST_F(WorkerInstall, NothingWrittenReportsWhy) {
  const Result<std::string> nowhere = InstallWorkerFile(dataPath() + "/x/y");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.error().empty());
  EXPECT_TRUE(Entries(data_).isEmpty());
  // A program without the resource writes nothing anywhere.
  const Result<std::string> noImage = InstallWorkerFile(dataPath(), ":/EXE/999");
  EXPECT_FALSE(noImage.ok());
  EXPECT_NE(noImage.error().find(":/EXE/999"), std::string::npos) << noImage.error();
  EXPECT_TRUE(Entries(data_).isEmpty());
  EXPECT_TRUE(Entries(program_).isEmpty());
}

}  // namespace
}  // namespace korvane
