// The list store against real files in a temporary data folder.
#include "lists/engine/address_list_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/list_file.h"
#include "platform/files/data_folder.h"
#include "tests/engine/list_test_support.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;
using testing::ReadBytes;
using testing::WriteBytes;
namespace fs = std::filesystem;

// G1 and G2 are group texts: two addresses with 40 spaces between them. The tests expect that
// inner padding to survive loading, display and rewriting byte for byte.
const std::string Gap(40, ' ');
const std::string G1 = "192.168.1.1" + Gap + "192.168.1.254";
const std::string G2 = "10.0.0.1" + Gap + "10.0.0.9";

// Lines joined by hand as the file must hold them.
std::string CrLf(const Lines& lines) {
  // Every line gets "\r\n", the last one included, so {"a", " "} gives "a\r\n \r\n" and an empty
  // vector gives an empty string.
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Each test gets a fresh temporary folder as XDG_DATA_HOME, so GetDataFolder resolves inside it.
// TearDown puts the variable back so later tests see the original environment.
class ListStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Whether the variable existed is kept apart from its value, because TearDown must unset an
    // absent variable rather than set it to an empty string.
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old) oldXdg_ = old;
    hadXdg_ = old != nullptr;
    ::setenv("XDG_DATA_HOME", dir_.path().toStdString().c_str(), 1);
    // GetDataFolder runs after setenv so it picks up the temporary folder. The empty-error assert
    // stops the test early if the folder could not be made.
    const DataFolder folder = GetDataFolder();
    folder_ = folder.path;
    ASSERT_EQ(folder.status.error(), "");
  }
  void TearDown() override {
    if (hadXdg_) ::setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }
  // The first option is the pause count (pauseCount in NoFolderNoListFile). The second bounds how
  // long a writer waits for the lock, as the 50 ms case in
  // WritersWaitForTheLockAndGiveUpWithAMessage shows.
  AddressListStore Store(int pauses = 2) { return AddressListStore(folder_, {pauses, std::chrono::milliseconds(5000)}); }
  // This relies on folder_ ending in a slash, which GetDataFolder provides as
  // DataFolderIsBelowXdgDataHome checks.
  std::string File() const { return folder_ + "MiravoIPsList.txt"; }

  QTemporaryDir dir_;
  std::string folder_, oldXdg_;
  bool hadXdg_ = false;
};

TEST_F(ListStoreTest, DataFolderIsBelowXdgDataHome) {
  // The data folder is a fixed name directly under XDG_DATA_HOME, with a trailing slash, and SetUp
  // has already created it.
  EXPECT_EQ(folder_, dir_.path().toStdString() + "/DervikDataBas/");
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(Store().FilePath(), folder_ + "MiravoIPsList.txt");
}

// A missing file is not an error for loading. ReadListLines reports read false with an ok outcome.
TEST_F(ListStoreTest, NoFileGivesEmptyListsAndTheFirstAddCreatesIt) {
  AddressListStore store = Store();
  for (const ListResult& r : {store.LoadTargetList(), store.LoadGroupList()}) {
    EXPECT_TRUE(r.outcome) << r.outcome.error();
    EXPECT_TRUE(r.entries.empty());
  }
  ListFileLines lines = store.ReadListLines();
  EXPECT_FALSE(lines.read);
  EXPECT_TRUE(lines.outcome) << lines.outcome.error();

  ListResult added = store.AddTarget("host-a");
  EXPECT_TRUE(added.outcome) << added.outcome.error();
  EXPECT_TRUE(added.changed);
  EXPECT_EQ(added.entries, Lines{"host-a"});
  // This shows the layout every writer produces: the new target first, then a closing line holding
  // one space.
  EXPECT_EQ(ReadBytes(File()), "host-a\r\n \r\n");
}

// Blank and space-only lines inside the file are skipped, and entries after them still load.
// Targets come back sorted and groups come back without their "=". The rewrite puts the new target
// first, keeps the other lines in file order with the gaps dropped, and ends with the one-space
// line.
TEST_F(ListStoreTest, AGapInAHandEditedListHidesNothingAndTheRewriteKeepsEveryLine) {
  WriteBytes(File(), CrLf({"10.0.0.2", "=" + G1, "10.0.0.1", "", "10.0.0.3", " ", "=" + G2}));
  AddressListStore store = Store();
  EXPECT_EQ(store.LoadTargetList().entries, (Lines{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  EXPECT_EQ(store.LoadGroupList().entries, (Lines{G2, G1}));
  ListFileLines lines = store.ReadListLines();
  EXPECT_TRUE(lines.read);
  // ReadListLines returns the file lines in file order with their "=" prefixes. Empty and
  // space-only lines are dropped, but any other text is kept.
  EXPECT_EQ(lines.lines, (Lines{"10.0.0.2", "=" + G1, "10.0.0.1", "10.0.0.3", "=" + G2}));

  ListResult r = store.AddTarget("host-a");
  EXPECT_EQ(r.entries, (Lines{"10.0.0.1", "10.0.0.2", "10.0.0.3", "host-a"}));
  EXPECT_EQ(ReadBytes(File()), CrLf({"host-a", "10.0.0.2", "=" + G1, "10.0.0.1", "10.0.0.3", "=" + G2, " "}));
}

TEST_F(ListStoreTest, AListMadeOnWindowsReadsAsTextAndKeepsItsBytes) {
  // A byte order mark, a Windows-1252 name and a group written with a space after "=".
  WriteBytes(File(), "\xEF\xBB\xBF" "10.0.0.7\r\ncaf\xE9-host\r\n= " + G2 + "\r\n \r\n");
  AddressListStore store = Store();
  // The name shows as converted text while the file keeps its original byte. A line starting "= "
  // counts as a group, not as a target.
  EXPECT_EQ(store.LoadTargetList().entries, (Lines{"10.0.0.7", "caf\xC3\xA9-host"}));
  // Pinging the first entry finds it listed: no second line that looks the same.
  EXPECT_FALSE(store.SaveNewTarget("10.0.0.7").changed);
  // A rewrite keeps the name's own bytes (the mark is not written back).
  ASSERT_TRUE(store.AddTarget("10.0.0.8").changed);
  // The original name byte and the group's "= " prefix are written back unchanged.
  EXPECT_EQ(ReadBytes(File()), CrLf({"10.0.0.8", "10.0.0.7", "caf\xE9-host", "= " + G2, " "}));
  // Deleting the name by the text the list shows removes the file's line.
  ListResult deleted = store.DeleteTarget("caf\xC3\xA9-host");
  EXPECT_TRUE(deleted.changed);
  EXPECT_EQ(deleted.entries, (Lines{"10.0.0.7", "10.0.0.8"}));
  // And the group with a space after "=" can be deleted.
  ListResult group = store.DeleteGroup(G2);
  EXPECT_TRUE(group.changed);
  // Deleting the only group leaves an empty group list, and the file keeps just the targets and
  // the closing line.
  EXPECT_TRUE(group.entries.empty());
  EXPECT_EQ(ReadBytes(File()), CrLf({"10.0.0.8", "10.0.0.7", " "}));
}

// Op lets the table-driven tests pick one writer per case.
enum class Op { AddTarget, DeleteTarget, SaveNewTarget, SaveNewGroup, DeleteGroup };

// The trailing return is reached only for a value outside the enum, since each enumerator has its
// own case.
ListResult RunOp(AddressListStore& store, Op op, const std::string& arg) {
  switch (op) {
    case Op::AddTarget: return store.AddTarget(arg);
    case Op::DeleteTarget: return store.DeleteTarget(arg);
    case Op::SaveNewTarget: return store.SaveNewTarget(arg);
    case Op::SaveNewGroup: return store.SaveNewGroup(arg);
    case Op::DeleteGroup: return store.DeleteGroup(arg);
  }
  return {};
}

// Each case starts from its own file, or from none, and runs one writer on a new store. It then
// checks the bytes, the changed flag, the returned entries, and that a fresh load agrees with the
// returned entries.
TEST_F(ListStoreTest, WritersProduceTheirLinesInOrder) {
  struct Case {
    const char* what;
    Lines before;  // file lines; empty: no file
    Op op;
    std::string arg;
    Lines after;  // file lines after the writer (end line included)
    Lines shown;  // what the window lists afterwards
    // Where changed is false, the expected file is always identical to the before lines.
    bool changed;
  };
  const Case cases[] = {
      {"add host-a to 10.0.0.1 and a group", {"10.0.0.1", "=" + G1, " "}, Op::AddTarget, "host-a",
       {"host-a", "10.0.0.1", "=" + G1, " "}, {"10.0.0.1", "host-a"}, true},
      {"add with another letter case", {"host-a", " "}, Op::AddTarget, "HOST-A",
       {"host-a", " "}, {"host-a"}, false},
      {"add of an entry saved with a trailing space", {"10.0.0.1 ", " "}, Op::AddTarget, "10.0.0.1",
       {"10.0.0.1 ", " "}, {"10.0.0.1"}, false},
      {"add of spaces only", {"a", " "}, Op::AddTarget, "   ", {"a", " "}, {"a"}, false},
      {"ping of 10.0.0.9", {"10.0.0.1", "=" + G1, " "}, Op::SaveNewTarget, "10.0.0.9",
       {"10.0.0.1", "=" + G1, "10.0.0.9", " "}, {"10.0.0.1", "10.0.0.9"}, true},
      {"ping writes the list order", {"host-b", "=" + G1, "10.0.0.5", " "}, Op::SaveNewTarget,
       "9.9.9.9", {"10.0.0.5", "host-b", "=" + G1, "9.9.9.9", " "},
       {"9.9.9.9", "10.0.0.5", "host-b"}, true},
      {"ping of a listed target", {"10.0.0.1", " "}, Op::SaveNewTarget, "10.0.0.1",
       {"10.0.0.1", " "}, {"10.0.0.1"}, false},
      {"ping of a listed target typed with a space", {"10.0.0.1", " "}, Op::SaveNewTarget,
       " 10.0.0.1", {"10.0.0.1", " 10.0.0.1", " "}, {"10.0.0.1", "10.0.0.1"}, true},
      {"delete of an entry that occurs twice", {"10.0.0.1", "host-a", "10.0.0.1", " "},
       Op::DeleteTarget, "10.0.0.1", {"host-a", " "}, {"host-a"}, true},
      {"delete is case-sensitive", {"host-a", " "}, Op::DeleteTarget, "HOST-A", {"host-a", " "},
       {"host-a"}, false},
      {"delete of the only entry", {"x", "=" + G1, " "}, Op::DeleteTarget, "x", {"=" + G1, " "},
       {}, true},
      {"new group first", {"10.0.0.1", "=" + G1, " "}, Op::SaveNewGroup, G2,
       {"=" + G2, "10.0.0.1", "=" + G1, " "}, {G2, G1}, true},
      {"group listed already", {"=" + G1, " "}, Op::SaveNewGroup, G1, {"=" + G1, " "}, {G1}, false},
      {"first group into no file", {}, Op::SaveNewGroup, G1, {"=" + G1, " "}, {G1}, true},
      {"delete group", {"=" + G1, "a", "=" + G2, "=" + G1, " "}, Op::DeleteGroup, G1,
       {"a", "=" + G2, " "}, {G2}, true},
      {"a group with a space after = shows trimmed and is deleted by what it shows", {"= " + G1, "10.0.0.1", " "},
       Op::DeleteGroup, G1, {"10.0.0.1", " "}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first makes a case with no before lines really start without a file.
    // fs::remove on a missing path just returns false.
    fs::remove(File());
    if (!c.before.empty()) WriteBytes(File(), CrLf(c.before));
    AddressListStore store = Store();
    ListResult r = RunOp(store, c.op, c.arg);
    EXPECT_TRUE(r.outcome) << r.outcome.error();
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(ReadBytes(File()), CrLf(c.after));
    EXPECT_EQ(r.entries, c.shown);
    // The loader that matches the writer's kind of list is used, so the returned entries can be
    // checked against a fresh read.
    bool targets = c.op == Op::AddTarget || c.op == Op::DeleteTarget || c.op == Op::SaveNewTarget;
    EXPECT_EQ((targets ? store.LoadTargetList() : store.LoadGroupList()).entries, c.shown);
  }
}

TEST_F(ListStoreTest, LfOnlyFileIsReadAndRewrittenWithCrLf) {
  // The input has LF endings and no closing space line.
  WriteBytes(File(), "b\n=" + G1 + "\na\n");
  AddressListStore store = Store();
  EXPECT_EQ(store.LoadTargetList().entries, (Lines{"a", "b"}));
  EXPECT_EQ(store.LoadGroupList().entries, Lines{G1});
  store.AddTarget("c");
  // The rewrite ends every line with CRLF and adds the closing line.
  EXPECT_EQ(ReadBytes(File()), "c\r\nb\r\n=" + G1 + "\r\na\r\n \r\n");
}

TEST_F(ListStoreTest, ABadDigitsAndDotsLineDoesNotEmptyTheList) {
  // "1.2.3" looks like an address but is not a valid one. It is kept as an entry and sorted after
  // the valid addresses instead of failing the load.
  WriteBytes(File(), CrLf({"10.0.0.2", "1.2.3", "10.0.0.1", "=" + G1}));
  ListResult r = Store().LoadTargetList();
  EXPECT_TRUE(r.outcome) << r.outcome.error();
  EXPECT_EQ(r.entries, (Lines{"10.0.0.1", "10.0.0.2", "1.2.3"}));
  // And SaveNewTarget keeps every target (it writes the list as shown).
  r = Store().SaveNewTarget("10.0.0.3");
  EXPECT_TRUE(r.outcome) << r.outcome.error();
  EXPECT_EQ(ReadBytes(File()), CrLf({"10.0.0.1", "10.0.0.2", "1.2.3", "=" + G1, "10.0.0.3", " "}));
}

TEST_F(ListStoreTest, BadInputFilesLoadAndTheNextRewriteKeepsEveryReadableLine) {
  Lines many;
  // No line repeats. Each address line is fixed by i%256 and i/256 together, and the host numbers
  // differ because 7919 is invertible modulo the prime 10007. That lets the target count equal the
  // line count minus one group.
  for (int i = 0; i < 10000; ++i)
    many.push_back(i % 3 ? std::to_string((i * 7919) % 256) + "." + std::to_string(i % 256) +
                               ".0." + std::to_string(i / 256)
                         : "host-" + std::to_string((i * 7919) % 10007));
  many.push_back("=" + G1);
  struct Case {
    const char* what;
    // Each line is meant to load as one entry, so the counts below split exactly into targets and
    // groups.
    Lines lines;         // all trimmed, none empty: every one is readable
    std::size_t groups;  // how many of them are group lines
  };
  const Case cases[] = {
      {"100,000-character lines",
       {std::string(100000, 'a'), "=" + std::string(99999, 'b'), "10.0.0.1"}, 1},
      {"NUL bytes", {std::string("a\0b", 3), std::string(1, '\0'), "=" + std::string("\0", 1)}, 1},
      {"invalid UTF-8", {"\xff\xfe", "caf\xe9", "\xc3(", "=\x80\x81"}, 1},
      {"10,000 lines", many, 1},
      {"only = lines", {"=", "=", "="}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(File(), CrLf(c.lines));
    AddressListStore store = Store(0);
    ListResult targets = store.LoadTargetList();
    ListResult groups = store.LoadGroupList();
    EXPECT_TRUE(targets.outcome) << targets.outcome.error();
    EXPECT_TRUE(groups.outcome) << groups.outcome.error();
    // Targets are every line that is not a group.
    EXPECT_EQ(targets.entries.size(), c.lines.size() - c.groups);
    EXPECT_EQ(groups.entries.size(), c.groups);

    ListResult added = store.AddTarget("new-entry");
    EXPECT_TRUE(added.outcome) << added.outcome.error();
    Lines expected = {"new-entry"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back(" ");
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing both strings, which here
    // run to over 100,000 characters.
    EXPECT_TRUE(ReadBytes(File()) == CrLf(expected));
    EXPECT_EQ(added.entries.size(), targets.entries.size() + 1);
  }
  // The long group line keeps its whole text in the file; the list shows 99 characters.
  WriteBytes(File(), CrLf({"=" + std::string(99999, 'b')}));
  // The group line of 99,999 "b" characters is kept whole in the file but shows cut to 99
  // characters.
  EXPECT_EQ(Store().LoadGroupList().entries, Lines{std::string(99, 'b')});
}

TEST_F(ListStoreTest, AnUnreadableListIsReportedAndNeverOverwritten) {
  // A folder, or a pipe that would block a reader, where the file should be.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"folder", [this] { fs::create_directory(File()); }},
      {"pipe", [this] { ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(File());
    make();
    // The kind is recorded before any writer runs. Each writer is then checked to leave the folder
    // or pipe in place, not replace it with a file.
    const auto kind = fs::status(File()).type();
    AddressListStore store = Store();
    ListResult load = store.LoadTargetList();
    // The load error has to name the list file's path.
    EXPECT_NE(load.outcome.error().find(File()), std::string::npos) << load.outcome.error();
    EXPECT_TRUE(load.entries.empty());
    for (Op op : {Op::AddTarget, Op::SaveNewTarget, Op::SaveNewGroup, Op::DeleteTarget}) {
      ListResult r = RunOp(store, op, "10.0.0.1");
      // Every writer fails and reports no change; none of them may open the pipe for writing or
      // replace the folder.
      EXPECT_FALSE(r.outcome.ok());
      EXPECT_FALSE(r.changed);
      EXPECT_EQ(fs::status(File()).type(), kind);
    }
  }
}

TEST_F(ListStoreTest, AMissingDataFolderIsAnErrorForWritersOnly) {
  // This folder does not exist. Loading treats it like a missing file.
  AddressListStore store(folder_ + "missing/", {0, std::chrono::milliseconds(100)});
  ListResult load = store.LoadTargetList();
  EXPECT_TRUE(load.outcome) << load.outcome.error();
  ListResult r = store.AddTarget("x");
  EXPECT_FALSE(r.outcome.ok());
  EXPECT_FALSE(r.changed);
  // The failed writer must not create the folder.
  EXPECT_FALSE(fs::exists(folder_ + "missing"));
}

TEST_F(ListStoreTest, EntriesTheFileCannotHoldAreRefused) {
  // Every refused entry below either holds a line break or starts with "=".
  WriteBytes(File(), CrLf({"a", "b", " "}));
  const std::pair<Op, std::string> cases[] = {
      {Op::AddTarget, "x\n\ny"},  // would end the list after "x" and hide "a" and "b"
      {Op::AddTarget, "=x"},      // would read back as a group
      {Op::SaveNewTarget, "x\r\ny"},
      {Op::SaveNewGroup, "1.1.1.1\n"},
  };
  for (const auto& [op, entry] : cases) {
    AddressListStore store = Store();
    ListResult r = RunOp(store, op, entry);
    EXPECT_FALSE(r.outcome.ok()) << entry;
    EXPECT_FALSE(r.changed);
    // After each refusal the file is still byte-identical.
    EXPECT_EQ(ReadBytes(File()), CrLf({"a", "b", " "}));
  }
}

TEST_F(ListStoreTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  // 0640 is set so the check can tell whether the rewritten file took over the old mode.
  WriteBytes(File(), CrLf({"a", " "}));
  ::chmod(File().c_str(), 0640);
  AddressListStore store = Store();
  ASSERT_TRUE(store.AddTarget("b").outcome);
  EXPECT_EQ(ReadBytes(File()), CrLf({"b", "a", " "}));
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  Lines names;
  // filename() gives a path, which converts to std::string on push_back.
  for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Only the list and its lock file remain, so no temporary file is left from the rewrite.
  EXPECT_EQ(names, (Lines{"MiravoIPsList.txt", "MiravoIPsList.txt.lock"}));
}

// A list that is a symbolic link (say, planted to lead a root process to /etc/passwd) was
// once rewritten where it pointed; now it is read but never written through, and every
// writer says why. The same for a list file of another user's (checked as root only).
TEST_F(ListStoreTest, AListThatIsALinkOrAnotherUsersFileIsNeverWritten) {
  // The link target lives in a separate temporary folder, outside the data folder.
  QTemporaryDir elsewhere;
  const std::string real = elsewhere.path().toStdString() + "/list.txt";
  WriteBytes(real, CrLf({"a", " "}));
  fs::create_symlink(real, File());
  AddressListStore store = Store();
  struct Case {
    const char* what;
    std::function<ListResult()> write;
    // Reading still follows the link, so the shown entries come from the target file.
    Lines shown;  // still read through the link
  };
  const Case writers[] = {{"AddTarget", [&] { return store.AddTarget("b"); }, {"a"}},
                          {"SaveNewTarget", [&] { return store.SaveNewTarget("c"); }, {"a"}},
                          {"SaveNewGroup", [&] { return store.SaveNewGroup(G1); }, {}},
                          {"DeleteTarget", [&] { return store.DeleteTarget("a"); }, {"a"}}};
  for (const Case& c : writers) {
    SCOPED_TRACE(c.what);
    ListResult r = c.write();
    EXPECT_FALSE(r.changed);
    // Each writer gives this exact message, naming the list path and not the link target.
    EXPECT_EQ(r.outcome.error(), "Will not write " + File() + ": it is a symbolic link");
    EXPECT_EQ(r.entries, c.shown);
  }
  // RewriteListFile refuses the link with the same message.
  EXPECT_EQ(store.RewriteListFile({"x"}).error(), "Will not write " + File() + ": it is a symbolic link");
  EXPECT_TRUE(fs::is_symlink(File()));
  // The file the link points to keeps its bytes.
  EXPECT_EQ(ReadBytes(real), CrLf({"a", " "}));
  for (const auto& e : fs::directory_iterator(folder_))  // nothing left beside it
    EXPECT_TRUE(e.path().filename() == "MiravoIPsList.txt" || e.path().filename() == "MiravoIPsList.txt.lock")
        << e.path();

  // chown to another uid needs root; any uid other than the test's own serves.
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  ASSERT_EQ(::unlink(File().c_str()), 0);
  WriteBytes(File(), CrLf({"a", " "}));
  ASSERT_EQ(::chown(File().c_str(), 65534, 65534), 0);
  ListResult r = store.AddTarget("b");
  EXPECT_FALSE(r.changed);
  // The refusal names the owner's uid.
  EXPECT_EQ(r.outcome.error(), "Will not write " + File() + ": it is owned by another user (uid 65534)");
  EXPECT_EQ(ReadBytes(File()), CrLf({"a", " "}));
}

// The lock file is 0600, so no other user can hold the lock; one left readable by an
// older version is narrowed at the next write.
TEST_F(ListStoreTest, TheLockFileIsPrivate) {
  AddressListStore store = Store(0);
  // The umask is cleared so the 0600 check reflects the mode the store asks for, not one narrowed
  // by the process mask.
  const mode_t umask = ::umask(0);
  ASSERT_TRUE(store.AddTarget("a").outcome);
  struct stat st {};
  ASSERT_EQ(::stat(store.LockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The lock file is widened here, and the next write must narrow it back to 0600.
  ASSERT_EQ(::chmod(store.LockPath().c_str(), 0644), 0);
  ASSERT_TRUE(store.AddTarget("b").outcome);
  ::umask(umask);
  ASSERT_EQ(::stat(store.LockPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// While another instance holds the lock, the writer's wait lets events run (the window
// keeps drawing) instead of sleeping on the caller's thread, then writes once it is free.
TEST_F(ListStoreTest, WaitingForTheLockLetsEventsRun) {
  WriteBytes(File(), CrLf({"a", " "}));
  // With zero pauses, any event that runs during the write must come from the lock wait.
  AddressListStore store = Store(0);
  // flock locks belong to the open file description, so this separate open conflicts with the
  // store's own flock even within one process.
  int fd = ::open(store.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another instance in its read-modify-write
  int ticks = 0;
  QTimer tick;
  // The timer fires only if the waiting writer runs events. The fifth tick closes the descriptor,
  // which releases the lock.
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (++ticks == 5) {
      ::close(fd);  // the other instance is done
      fd = -1;
      // A second writer started from an event during the wait is refused, not nested.
      EXPECT_FALSE(store.AddTarget("nested").outcome.ok());
    }
  });
  tick.start(10);
  ListResult r = store.AddTarget("b");
  tick.stop();
  if (fd >= 0) ::close(fd);
  EXPECT_TRUE(r.outcome) << r.outcome.error();
  // At least five ticks means the writer kept running events until the lock was freed.
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(ReadBytes(File()), CrLf({"b", "a", " "}));
}

TEST_F(ListStoreTest, WritersWaitForTheLockAndGiveUpWithAMessage) {
  WriteBytes(File(), CrLf({"a", " "}));
  // The lock wait is limited to 50 ms, and the lock is held for the whole call, so the writer has
  // to give up.
  AddressListStore store(folder_, {0, std::chrono::milliseconds(50)});
  int fd = ::open(store.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // another instance in its read-modify-write
  ListResult busy = store.AddTarget("b");
  EXPECT_FALSE(busy.outcome.ok());
  EXPECT_FALSE(busy.changed);
  EXPECT_EQ(busy.entries, Lines{"a"});  // the list still shows the file
  // RewriteListFile gives up with the same message as the busy writer.
  EXPECT_EQ(store.RewriteListFile({"c"}).error(), busy.outcome.error());
  EXPECT_EQ(ReadBytes(File()), CrLf({"a", " "}));
  ::close(fd);
  // Once the lock is released, the same store writes normally.
  EXPECT_TRUE(store.AddTarget("b").outcome);
  EXPECT_EQ(ReadBytes(File()), CrLf({"b", "a", " "}));
}

TEST_F(ListStoreTest, EventsRunInThePausesButNeverWhileTheLockIsHeld) {
  // Fifty pauses per write give events many chances to run.
  AddressListStore store = Store(50);
  int probes = 0, foundLocked = 0;
  QTimer probe;
  // The zero-interval probe runs on each event loop pass and tries a non-blocking exclusive lock.
  // Finding the lock taken would mean events ran while the store held it.
  QObject::connect(&probe, &QTimer::timeout, [&] {
    ++probes;
    int fd = ::open(store.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) ++foundLocked;
    ::close(fd);
  });
  probe.start(0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(store.AddTarget("host-" + std::to_string(i)).outcome);
    // i/2 repeats names, so some deletes target names already gone: at i=1 host-0 was removed at
    // i=0. Those deletes must still succeed.
    EXPECT_TRUE(store.DeleteTarget("host-" + std::to_string(i / 2)).outcome);
  }
  probe.stop();
  EXPECT_GT(probes, 0);  // the pauses did run events
  EXPECT_EQ(foundLocked, 0);
}

TEST(DataFolder, ChoiceAndFallBacks) {
  // Each case passes its sources as {XDG data home, home folder}.
  QTemporaryDir tmp;
  const std::string t = tmp.path().toStdString();
  WriteBytes(t + "/plain-file", "x");
  const std::string file = t + "/plain-file";
  struct Case {
    const char* what;
    DataFolderSources sources;
    std::string expected;
    bool error;
  };
  // In the last case, file + "/h" has a plain file in its path, so it cannot be a home folder, and
  // nothing may be created.
  const Case cases[] = {
      {"XDG_DATA_HOME, created with its parents", {t + "/xdg/a/b", t + "/home"},
       t + "/xdg/a/b/DervikDataBas/", false},
      {"XDG_DATA_HOME unset", {"", t + "/home"},
       t + "/home/.local/share/DervikDataBas/", false},
      {"XDG_DATA_HOME relative is ignored", {"rel/dir", t + "/home2"},
       t + "/home2/.local/share/DervikDataBas/", false},
      {"XDG_DATA_HOME not a folder", {file, t + "/home3"},
       t + "/home3/.local/share/DervikDataBas/", false},
      {"trailing slash", {t + "/xdg2/", ""}, t + "/xdg2/DervikDataBas/", false},
      {"nothing usable: no folder, nothing created", {file, file + "/h"}, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DataFolder folder = GetDataFolder(c.sources);
    EXPECT_EQ(folder.path, c.expected);
    EXPECT_EQ(!folder.status.ok(), c.error) << folder.status.error();
    // The error string is empty exactly when the status is ok.
    EXPECT_EQ(folder.status.error().empty(), folder.status.ok());
    if (!c.error) {
      EXPECT_TRUE(fs::is_directory(c.expected));
    }
  }
  // Without a home folder there is no data folder, and it is said once, in the status.
  const DataFolder none = GetDataFolder({"", ""});
  EXPECT_EQ(none.path, "");
  // rfind with position 0 checks that the error starts with this text.
  EXPECT_EQ(none.status.error().rfind("No usable data folder, so the address list is not kept", 0), 0u)
      << none.status.error();
}

// Without a data folder the lists are empty and edits keep nothing, anywhere.
TEST(DataFolder, NoFolderNoListFile) {
  QTemporaryDir tmp;
  // The current folder is moved into an empty temporary folder, so a write made relative to an
  // empty data path would show up there.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(tmp.path()));
  // An empty folder path means there is no list file at all.
  AddressListStore store("", {.pauseCount = 0});
  EXPECT_TRUE(store.FilePath().empty());
  const ListResult added = store.AddTarget("10.0.0.1");
  EXPECT_TRUE(added.outcome.ok()) << added.outcome.error();
  // The add succeeds, since the missing folder was already reported by the data folder status, but
  // it keeps nothing.
  EXPECT_FALSE(added.changed);
  EXPECT_TRUE(store.LoadTargetList().entries.empty());
  EXPECT_TRUE(store.RewriteListFile({"10.0.0.1"}).ok());
  // Hidden entries are included, so even a dot-named lock or temporary file would fail the check.
  EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  ASSERT_TRUE(QDir::setCurrent(before));
}

// The data folder is made private, another user's is never taken, and when the preferred
// folder is refused the notice says which folder is used and why.
TEST(DataFolder, PrivateOwnFolderAndANoticeOnFallBack) {
  QTemporaryDir tmp;
  const std::string t = tmp.path().toStdString();
  // With the umask cleared, the 0700 mode has to come from the code itself.
  const mode_t umask = ::umask(0);
  DataFolder made = GetDataFolder({t + "/xdg", t + "/home"});
  ::umask(umask);
  ASSERT_EQ(made.path, t + "/xdg/DervikDataBas/");
  // An empty notice means the preferred folder was used without a fallback.
  EXPECT_TRUE(made.notice.empty()) << made.notice;
  struct stat st {};
  ASSERT_EQ(::stat(made.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // The folder is widened to 0777; the next call must keep using it and narrow it to 0700.
  ASSERT_EQ(::chmod(made.path.c_str(), 0777), 0);  // ours, but open to all: narrowed
  EXPECT_EQ(GetDataFolder({t + "/xdg", t + "/home"}).path, made.path);
  ASSERT_EQ(::stat(made.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  // A plain file where the XDG folder should go forces the fallback to the home folder.
  WriteBytes(t + "/file", "x");  // the XDG folder cannot be had
  const DataFolder fell = GetDataFolder({t + "/file", t + "/home"});
  EXPECT_EQ(fell.path, t + "/home/.local/share/DervikDataBas/");
  EXPECT_TRUE(fell.status.ok());
  // The notice starts with the folder actually used, then names the refused one and the reason.
  EXPECT_EQ(fell.notice.rfind("The data folder is " + fell.path, 0), 0u) << fell.notice;
  EXPECT_NE(fell.notice.find("not " + t + "/file/DervikDataBas/: cannot create " + t + "/file"),
            std::string::npos) << fell.notice;

  if (::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
  ASSERT_EQ(::chown(made.path.c_str(), 65534, 65534), 0);
  const DataFolder foreign = GetDataFolder({t + "/xdg", t + "/home"});
  EXPECT_EQ(foreign.path, t + "/home/.local/share/DervikDataBas/");
  // substr drops the trailing slash, because the notice names the folder without it.
  EXPECT_NE(foreign.notice.find(made.path.substr(0, made.path.size() - 1) + " belongs to another user (uid 65534)"),
            std::string::npos) << foreign.notice;
}

TEST(DataFolder, AppendBackslashAddsOneSlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"", "/"}, {"/", "/"}};
  // At most one slash is added, and an empty input becomes "/".
  for (const auto& [in, out] : cases) EXPECT_EQ(AppendBackslash(in), out) << in;
  EXPECT_EQ(ListFilePath("/d"), "/d/MiravoIPsList.txt");
  // ListFilePath gives the same result whether or not the folder ends in a slash.
  EXPECT_EQ(ListFilePath("/d/"), "/d/MiravoIPsList.txt");
}

}  // namespace
}  // namespace korvane
