#include "lists/address_list_store.h"

#include <QCoreApplication>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/address_rules.h"
#include "core/list_file.h"
#include "lists/data_folder.h"
#include "platform/event_yield.h"

namespace korvane {
namespace {

std::string Describe(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Holds an exclusive flock on the lock file for its lifetime. The lock file is never
// removed: removing it would let two writers lock two different files.
class ListLock {
 public:
  ListLock(const std::string& path, std::chrono::milliseconds timeout) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
      error_ = Describe("Cannot open the lock file", path, errno);
      return;
    }
    // Polled rather than blocking, so a stuck instance costs a message, not a hang.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      int err = errno;
      if (err != EWOULDBLOCK && err != EINTR) {
        error_ = Describe("Cannot lock", path, err);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        error_ = "The address list is busy in another instance (" + path + " stays locked)";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(fd_);
    fd_ = -1;
  }
  ~ListLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// A list file that is a symbolic link is rewritten where it points, so the link stays.
std::string ResolvedTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return path;
  return real;
}

void SyncFolderOf(const std::string& file) {
  std::size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the new file is already in place
  ::close(fd);
}

}  // namespace

AddressListStore::AddressListStore(std::string dataFolder, ListStoreOptions options)
    : path_(ListFilePath(dataFolder)), lockPath_(path_ + ".lock"), options_(options) {}

ListFileLines AddressListStore::ReadListLines() const {
  ListFileLines out;
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) {
    if (errno != ENOENT) out.error = Describe("Cannot read", path_, errno);
    return out;
  }
  if (!S_ISREG(st.st_mode)) {
    // A folder, a pipe or a device in its place: never read (a pipe would block) and
    // never replaced.
    out.error = "Cannot read " + path_ + ": not a regular file";
    return out;
  }
  std::ifstream in(path_, std::ios::binary);
  if (!in.is_open()) {
    out.error = Describe("Cannot open", path_, errno);
    return out;
  }
  errno = 0;
  for (;;) {
    std::string line = ReadTrimmedLine(in);
    if (line.empty()) break;
    out.lines.push_back(std::move(line));
  }
  if (in.bad()) {
    // A read that broke off must not pass for the end of the list: a writer would then
    // drop every line after it.
    out.error = Describe("Cannot read", path_, errno ? errno : EIO);
    out.lines.clear();
    return out;
  }
  out.read = !out.lines.empty();
  return out;
}

ListResult AddressListStore::Load(Shown shown) const {
  ListResult result;
  ListFileLines file = ReadListLines();
  if (!file.error.empty()) {
    result.error = file.error;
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
  std::string error;
  bool changed = false;
  if (pauses.before) Pause();
  {
    // Nothing in here lets events run: a handler started by a yield could otherwise
    // begin a second read-modify-write while this one holds the lock.
    ListLock lock(lockPath_, options_.lockTimeout);
    error = lock.Error();
    if (error.empty()) {
      ListFileLines file = ReadListLines();
      error = file.error;
      if (error.empty()) {
        std::optional<std::vector<std::string>> lines = edit(file.lines, error);
        if (error.empty() && lines) {
          error = RewriteLocked(*lines);
          changed = error.empty();
        }
      }
    }
  }
  if (changed && pauses.after) Pause();
  ListResult result = Load(shown);
  result.changed = changed;
  if (!error.empty()) result.error = error;
  return result;
}

std::string AddressListStore::RewriteLocked(const std::vector<std::string>& lines) {
  const std::string target = ResolvedTarget(path_);
  const std::string temp = target + ".tmp";
  const std::string content = ListFileContent(lines);

  // A temporary file left by a writer that was killed is simply replaced.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
    return Describe("Cannot replace", temp, errno);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return Describe("Cannot create", temp, errno);

  auto fail = [&](const std::string& what, const std::string& path) {
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Describe(what, path, err);
  };
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0)
    return fail("Cannot set the permissions of", temp);
  if (!WriteAll(fd, content)) return fail("Cannot write", temp);
  if (::fsync(fd) != 0) return fail("Cannot write", temp);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("Cannot write", temp);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("Cannot replace", target);
  SyncFolderOf(target);
  return {};
}

std::string AddressListStore::RewriteListFile(const std::vector<std::string>& lines) {
  ListLock lock(lockPath_, options_.lockTimeout);
  if (!lock.Error().empty()) return lock.Error();
  return RewriteLocked(lines);
}

// Pauses as the writers always had them: the add writers before and after, the delete
// writers before, SaveNewTarget (part of starting a ping) none.
ListResult AddressListStore::AddTarget(std::string_view newEntry) {
  return Write(Shown::Targets, {true, true},
               [newEntry](const std::vector<std::string>& fileLines, std::string& error)
                   -> std::optional<std::vector<std::string>> {
                 if (IsNoNewTarget(newEntry, TargetEntries(fileLines))) return std::nullopt;
                 error = TargetEntryProblem(newEntry);
                 return AddTargetLines(newEntry, fileLines);
               });
}

ListResult AddressListStore::DeleteTarget(std::string_view entry) {
  return Write(Shown::Targets, {true, false},
               [entry](const std::vector<std::string>& fileLines, std::string&)
                   -> std::optional<std::vector<std::string>> {
                 auto lines = DeleteTargetLines(entry, fileLines);
                 if (lines.size() == fileLines.size()) return std::nullopt;
                 return lines;
               });
}

ListResult AddressListStore::SaveNewTarget(std::string_view typed) {
  return Write(Shown::Targets, {false, false},
               [typed](const std::vector<std::string>& fileLines, std::string& error)
                   -> std::optional<std::vector<std::string>> {
                 // The targets as the main list shows them, taken from the file just
                 // read, so an entry another instance saved meanwhile is kept.
                 std::vector<std::string> listed = TargetEntries(fileLines);
                 SortListEntries(listed);
                 if (IsNoNewTypedTarget(typed, listed)) return std::nullopt;
                 error = TargetEntryProblem(typed);
                 return SaveNewTargetLines(listed, fileLines, typed);
               });
}

ListResult AddressListStore::SaveNewGroup(std::string_view newEntry) {
  return Write(Shown::Groups, {true, true},
               [newEntry](const std::vector<std::string>& fileLines, std::string& error)
                   -> std::optional<std::vector<std::string>> {
                 if (IsNoNewGroup(newEntry, GroupEntries(fileLines))) return std::nullopt;
                 error = GroupEntryProblem(newEntry);
                 return SaveNewGroupLines(newEntry, fileLines);
               });
}

ListResult AddressListStore::DeleteGroup(std::string_view entry) {
  return Write(Shown::Groups, {true, false},
               [entry](const std::vector<std::string>& fileLines, std::string&)
                   -> std::optional<std::vector<std::string>> {
                 auto lines = DeleteGroupLines(entry, fileLines);
                 if (lines.size() == fileLines.size()) return std::nullopt;
                 return lines;
               });
}

}  // namespace korvane
