#include "lists/engine/address_list_store.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/address_rules.h"
#include "core/list_file.h"
#include "platform/files/atomic_file.h"
#include "platform/files/data_folder.h"
#include "platform/process/event_yield.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_trust.h"

namespace korvane {
namespace {

std::string Describe(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// The temporary file has a fixed name: writers hold the lock, and one left by a writer
// that was killed is replaced by the next. A list file that is a symbolic link or another
// user's file is never written (CheckOwnFile first), so a root process cannot be led to
// rewrite a file elsewhere.
constexpr ReplaceOptions kListReplace{.mode = std::nullopt, .fixedTempName = true};

Status LockList(FileLock& lock, const std::string& path, std::chrono::milliseconds timeout) {
  return lock.Lock(timeout, "The address list is busy in another instance (" + path + " stays locked)");
}

}  // namespace

AddressListStore::AddressListStore(std::string dataFolder, ListStoreOptions options)
    : path_(dataFolder.empty() ? std::string() : ListFilePath(dataFolder)),
      lockPath_(path_.empty() ? std::string() : path_ + ".lock"),
      options_(options) {}

ListFileLines AddressListStore::ReadListLines() const {
  ListFileLines out;
  if (path_.empty()) return out;
  Result<PathKind> kind = KindOfPath(path_);
  if (!kind.ok()) out.outcome = Fail("Cannot read " + kind.error());
  if (!kind.ok() || *kind == PathKind::Missing) return out;
  if (*kind != PathKind::File) {
    // A folder, a pipe or a device in its place: never read (a pipe would block) and
    // never replaced.
    out.outcome = Fail("Cannot read " + path_ + ": not a regular file");
    return out;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in.is_open()) {
    out.outcome = Fail(Describe("Cannot open", path_, errno));
    return out;
  }
  errno = 0;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad() || content.bad()) {
    // A read that broke off must not pass for the end of the list: a writer would then
    // drop every line after it.
    out.outcome = Fail(Describe("Cannot read", path_, errno ? errno : EIO));
    return out;
  }
  ListFileText text = ReadListText(content.view());
  out.lines = std::move(text.lines);
  out.fileBytes = std::move(text.fileBytes);
  out.read = !out.lines.empty();
  return out;
}

ListResult AddressListStore::Load(Shown shown) const {
  ListResult result;
  ListFileLines file = ReadListLines();
  if (!file.outcome) {
    result.outcome = file.outcome;
    return result;
  }
  result.entries = shown == Shown::Targets ? TargetEntries(file.lines) : GroupEntries(file.lines);
  SortListEntries(result.entries);
  return result;
}

ListResult AddressListStore::LoadTargetList() const { return Load(Shown::Targets); }
ListResult AddressListStore::LoadGroupList() const { return Load(Shown::Groups); }

void AddressListStore::Pause() const {
  if (options_.pauseCount > 0 && QCoreApplication::instance()) YieldEvents(options_.pauseCount);
}

ListResult AddressListStore::Write(Shown shown, Pauses pauses, const Edit& edit) {
  if (path_.empty()) return {};  // no data folder: nothing is kept
  std::string error;
  bool changed = false;
  if (pauses.before) Pause();
  {
    // Nothing lets events run while the lock is held: a handler started by a yield could
    // otherwise begin a second read-modify-write meanwhile.
    FileLock lock(lockPath_);
    error = TakeLock(lock).error();
    if (error.empty()) {
      ListFileLines file = ReadListLines();
      error = file.outcome.error();
      if (error.empty()) {
        const Result<Lines> lines = edit(file.lines);
        error = lines.error();
        if (lines && *lines) {
          error = RewriteLocked(**lines, file.fileBytes).error();
          changed = error.empty();
        }
      }
    }
  }
  if (changed && pauses.after) Pause();
  ListResult result = Load(shown);
  result.changed = changed;
  if (!error.empty()) result.outcome = Fail(error);
  return result;
}

// At once when the lock is free. Otherwise the wait runs on another thread while this
// one lets events run except user input, so the window keeps drawing while another
// instance holds the list, and no click can start a second writer meanwhile; a writer
// that a timer would start during the wait is refused.
Status AddressListStore::TakeLock(FileLock& lock) {
  if (waiting_) return Fail("The address list is being written already; try again");
  Result<bool> now = lock.TryLock();
  if (!now.ok()) return Fail(now.error());
  if (*now) return Ok();
  if (!QCoreApplication::instance()) return LockList(lock, lockPath_, options_.lockTimeout);
  waiting_ = true;
  Status locked = WaitOffThread([&] { return LockList(lock, lockPath_, options_.lockTimeout); });
  waiting_ = false;
  return locked;
}

Status AddressListStore::RewriteLocked(const std::vector<std::string>& lines,
                                      const std::map<std::string, std::string>& fileBytes) {
  if (Status own = CheckOwnFile(path_); !own) return own;
  return ReplaceFileAtomically(path_, ListFileContent(lines, fileBytes), kListReplace);
}

Status AddressListStore::RewriteListFile(const std::vector<std::string>& lines) {
  if (path_.empty()) return Ok();  // no data folder: nothing is kept
  FileLock lock(lockPath_);
  if (Status locked = TakeLock(lock); !locked.ok()) return locked;
  return RewriteLocked(lines);
}

// Pauses as the writers always had them: the add writers before and after, the delete
// writers before, SaveNewTarget (part of starting a ping) none.
ListResult AddressListStore::AddTarget(std::string_view newEntry) {
  return Write(Shown::Targets, {true, true},
               [newEntry](const std::vector<std::string>& fileLines) -> Result<Lines> {
                 if (IsNoNewTarget(newEntry, TargetEntries(fileLines))) return Lines();
                 if (std::string problem = TargetEntryProblem(newEntry); !problem.empty()) return Fail(problem);
                 return Lines(AddTargetLines(newEntry, fileLines));
               });
}

ListResult AddressListStore::DeleteTarget(std::string_view entry) {
  return Write(Shown::Targets, {true, false},
               [entry](const std::vector<std::string>& fileLines) -> Result<Lines> {
                 auto lines = DeleteTargetLines(entry, fileLines);
                 if (lines.size() == fileLines.size()) return Lines();
                 return Lines(std::move(lines));
               });
}

ListResult AddressListStore::SaveNewTarget(std::string_view typed) {
  return Write(Shown::Targets, {false, false},
               [typed](const std::vector<std::string>& fileLines) -> Result<Lines> {
                 // The targets as the main list shows them, taken from the file just
                 // read, so an entry another instance saved meanwhile is kept.
                 std::vector<std::string> listed = TargetEntries(fileLines);
                 SortListEntries(listed);
                 if (IsNoNewTypedTarget(typed, listed)) return Lines();
                 if (std::string problem = TargetEntryProblem(typed); !problem.empty()) return Fail(problem);
                 return Lines(SaveNewTargetLines(listed, fileLines, typed));
               });
}

ListResult AddressListStore::SaveNewGroup(std::string_view newEntry) {
  return Write(Shown::Groups, {true, true},
               [newEntry](const std::vector<std::string>& fileLines) -> Result<Lines> {
                 if (IsNoNewGroup(newEntry, GroupEntries(fileLines))) return Lines();
                 if (std::string problem = GroupEntryProblem(newEntry); !problem.empty()) return Fail(problem);
                 return Lines(SaveNewGroupLines(newEntry, fileLines));
               });
}

ListResult AddressListStore::DeleteGroup(std::string_view entry) {
  return Write(Shown::Groups, {true, false},
               [entry](const std::vector<std::string>& fileLines) -> Result<Lines> {
                 auto lines = DeleteGroupLines(entry, fileLines);
                 if (lines.size() == fileLines.size()) return Lines();
                 return Lines(std::move(lines));
               });
}

}  // namespace korvane
