// Writing the embedded worker to disk: byte for byte the worker of this build, never
// over an existing file, and the fall-back to the program's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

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
  QTemporaryDir data_, program_;
  std::string dataPath() const { return data_.path().toStdString(); }
  std::string programPath() const { return program_.path().toStdString(); }
};

TEST_F(WorkerInstall, FileNameCarriesTheVersion) { EXPECT_EQ(WorkerFileName(), "Brolvek432.exe"); }

TEST_F(WorkerInstall, WritesTheWorkerOfThisBuildByteForByte) {
  const Result<InstalledWorker> installed = InstallWorkerFile(dataPath() + "/", programPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  const std::string path = installed->path;
  EXPECT_EQ(path, dataPath() + "/Brolvek432.exe");
  EXPECT_TRUE(installed->fellBack.empty()) << installed->fellBack;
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
  const Result<InstalledWorker> installed = InstallWorkerFile(dataPath(), programPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->path, path);  // no trailing "/": one is added
  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(ReadAll(path), QByteArray("an older worker"));
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(Entries(data_), QStringList{"Brolvek432.exe"});
  EXPECT_TRUE(Entries(program_).isEmpty());
}

TEST_F(WorkerInstall, FallsBackToTheProgramFolderReplacingWhatIsThere) {
  const std::string missing = dataPath() + "/no/such/folder";
  const std::string fallback = programPath() + "/Brolvek432.exe";
  Write(fallback, "stale", 0644);
  const Result<InstalledWorker> installed = InstallWorkerFile(missing, programPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->path, fallback);
  EXPECT_NE(installed->fellBack.find("no/such/folder"), std::string::npos) << installed->fellBack;
  EXPECT_EQ(ReadAll(fallback), ReadAll(KORVANE_WORKER_FILE));
  EXPECT_EQ(ModeOf(fallback), 0755u);
  EXPECT_EQ(Entries(program_), QStringList{"Brolvek432.exe"});
}

TEST_F(WorkerInstall, DirectoryOfTheWorkersNameCountsAsNoFile) {
  const std::string path = dataPath() + "/Brolvek432.exe";
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  const Result<InstalledWorker> installed = InstallWorkerFile(dataPath(), programPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->path, programPath() + "/Brolvek432.exe");
  EXPECT_FALSE(installed->fellBack.empty());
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
    const Result<InstalledWorker> installed = InstallWorkerFile(dataPath(), programPath());
    ASSERT_TRUE(installed.ok()) << installed.error();
    EXPECT_EQ(installed->path, path);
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

// A data folder others may write, or another user's, takes no worker: the program
// folder's is used, and the reason is told.
TEST_F(WorkerInstall, AFolderOthersMayWriteIsNotUsed) {
  const std::string path = dataPath() + "/Brolvek432.exe";
  Write(path, "planted", 0755);
  ASSERT_EQ(::chmod(dataPath().c_str(), 0777), 0);
  Result<InstalledWorker> installed = InstallWorkerFile(dataPath(), programPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->path, programPath() + "/Brolvek432.exe");
  EXPECT_NE(installed->fellBack.find("group or others may write it"), std::string::npos) << installed->fellBack;
  EXPECT_EQ(ReadAll(path), QByteArray("planted"));  // not ours to touch
  ASSERT_EQ(::chmod(dataPath().c_str(), 0700), 0);
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chown(dataPath().c_str(), 65534, 65534), 0);
  installed = InstallWorkerFile(dataPath(), programPath());
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(installed->path, programPath() + "/Brolvek432.exe");
  EXPECT_NE(installed->fellBack.find("owned by another user (uid 65534)"), std::string::npos) << installed->fellBack;
  ASSERT_EQ(::chown(dataPath().c_str(), ::geteuid(), ::getegid()), 0);
}

TEST_F(WorkerInstall, NothingWrittenReportsWhy) {
  const Result<InstalledWorker> nowhere = InstallWorkerFile(dataPath() + "/x/y", programPath() + "/x/y");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.error().empty());
  EXPECT_TRUE(Entries(data_).isEmpty());
  // A program without the resource writes nothing anywhere.
  const Result<InstalledWorker> noImage = InstallWorkerFile(dataPath(), programPath(), ":/EXE/999");
  EXPECT_FALSE(noImage.ok());
  EXPECT_NE(noImage.error().find(":/EXE/999"), std::string::npos) << noImage.error();
  EXPECT_TRUE(Entries(data_).isEmpty());
  EXPECT_TRUE(Entries(program_).isEmpty());
}

}  // namespace
}  // namespace korvane
