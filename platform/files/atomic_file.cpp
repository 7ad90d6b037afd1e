#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/files/safe_path.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

struct TempFile {
  std::string path;
  int fd = -1;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that is replaced: the path, resolved link by link (see safe_path.h), with a
// last link followed only when asked and when it leads to something; a link that leads
// nowhere is replaced itself.
Result<std::string> TargetOf(const std::string& path, bool followSymlink) {
  Result<std::string> target = ResolveWritePath(path, followSymlink);
  if (!target.ok() || !followSymlink) return target;
  struct stat st {};
  if (::lstat(target->c_str(), &st) != 0 && errno == ENOENT) return ResolveWritePath(path, false);
  return target;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::string suffix(6, 'X');
  for (char& c : suffix) c = kLetters[source() % (sizeof kLetters - 1)];
  return suffix;
}

int OpenNew(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
}

Result<TempFile> CreateTemp(const std::string& target, const std::string& shown, bool fixedName) {
  if (fixedName) {
    TempFile temp{target + ".tmp"};
    if (::unlink(temp.path.c_str()) != 0 && errno != ENOENT) return SystemFailure("Cannot replace " + shown + ".tmp", errno);
    temp.fd = OpenNew(temp.path);
    if (temp.fd < 0) return SystemFailure("Cannot create " + shown + ".tmp", errno);
    return temp;
  }
  for (int tries = 0; tries < 100; ++tries) {
    TempFile temp{target + "." + RandomSuffix()};
    temp.fd = OpenNew(temp.path);
    if (temp.fd >= 0) return temp;
    if (errno != EEXIST) break;
  }
  return SystemFailure("Cannot create a file beside " + shown, errno);
}

// 0, or the error number of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Mode, content and flush of the open temporary file. Failures name the file the user
// chose, not the temporary one, which is gone by the time they read it.
Status Fill(const TempFile& temp, const std::string& target, std::string_view bytes,
            std::optional<unsigned> mode) {
  if (mode && ::fchmod(temp.fd, static_cast<mode_t>(*mode)) != 0)
    return SystemFailure("Cannot set the permissions of " + target, errno);
  if (const int error = WriteAll(temp.fd, bytes)) return SystemFailure("Cannot write " + target, error);
  if (::fsync(temp.fd) != 0) return SystemFailure("Cannot write " + target, errno);
  return Ok();
}

Status MoveIntoPlace(const std::string& temp, const std::string& target, const std::string& shown, bool keepExisting) {
  if (!keepExisting) {
    if (::rename(temp.c_str(), target.c_str()) == 0) return Ok();
    return SystemFailure("Cannot replace " + shown, errno);
  }
  int moved = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && errno == EINVAL)  // a file system without no-replace renames
    moved = ::rename(temp.c_str(), target.c_str());
  if (moved == 0) return Ok();
  const int error = errno;
  if (error == EEXIST && IsFile(target)) {  // someone else's file came first and stays
    ::unlink(temp.c_str());
    return Ok();
  }
  return SystemFailure("Cannot replace " + shown, error);
}

// Makes the rename itself survive a crash.
Status SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemFailure("Cannot flush the folder " + folder, errno);
  // EINVAL: a file system that cannot flush a folder; there is nothing more to do.
  const int error = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
  ::close(fd);
  if (error) return SystemFailure("Cannot flush the folder " + folder, error);
  return Ok();
}

}  // namespace

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes, const ReplaceOptions& options) {
  const Result<std::string> resolved = TargetOf(path, options.followSymlink);
  if (!resolved.ok()) return Fail(resolved.error());
  const std::string& target = *resolved;
  // Messages name the path the user gave, or the file its link leads to.
  struct stat given {};
  const bool linked = options.followSymlink && ::lstat(path.c_str(), &given) == 0 && S_ISLNK(given.st_mode);
  const std::string& shown = linked ? target : path;
  std::optional<unsigned> mode = options.mode;
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  // A folder, a device or a pipe in the file's place is never replaced by a file.
  if (exists && !S_ISREG(old.st_mode)) return Fail("Cannot replace " + shown + ": not a regular file");
  if (!mode && exists) mode = old.st_mode & 07777;

  Result<TempFile> temp = CreateTemp(target, shown, options.fixedTempName);
  if (!temp.ok()) return Fail(temp.error());
  Status filled = Fill(*temp, shown, bytes, mode);
  const int closed = ::close(temp->fd);
  if (filled.ok() && closed != 0) filled = SystemFailure("Cannot write " + shown, errno);
  if (filled.ok()) filled = MoveIntoPlace(temp->path, target, shown, options.keepExisting);
  if (!filled.ok()) {
    ::unlink(temp->path.c_str());
    return filled;
  }
  return SyncFolder(FolderOf(target));
}

Result<PathKind> KindOfPath(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return PathKind::Missing;
    return SystemFailure(path, errno);
  }
  if (S_ISREG(st.st_mode)) return PathKind::File;
  return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

}  // namespace korvane
