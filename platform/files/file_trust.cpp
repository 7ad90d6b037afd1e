/*
 * Decides, by looking only at a path's metadata, whether the program may write it, keep files in
 * it, run it, or append a log to it, and returns a Status whose message names the path and the
 * reason. Checks that must not pass through a link use lstat. The folder and log checks use stat,
 * so they judge a link's target. CheckTrustedProgram runs CheckTrustedFolder on the path's parent
 * first, so a program in an unsafe folder fails with the folder's message.
 */
#include "platform/files/file_trust.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

// Text before the last slash: "a/b" gives "a", "/x" gives "/", and "name" with no slash gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string KindText(mode_t mode) {
  if (S_ISLNK(mode)) return "it is a symbolic link";
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Owned by us or by root, and nobody else may write it.
std::string UntrustedWhy(const struct stat& st) {
  // Root's files are accepted too, so root-owned system folders and programs pass.
  if (st.st_uid != ::geteuid() && st.st_uid != 0)
    return "it is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  // Only the write bits count; group or others may still read it.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "group or others may write it";
  return {};
}

// File systems whose files only look regular: the kernel's views of itself.
bool IsPseudoFileSystem(const std::string& path) {
  struct statfs fs {};
  // A path that cannot be looked at counts as an ordinary file system.
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr long kProc = 0x9fa0, kSys = 0x62656572, kDebug = 0x64626720, kCgroup = 0x27e0eb,
                 kCgroup2 = 0x63677270, kSecurity = 0x73636673, kTrace = 0x74726163;
  for (long magic : {kProc, kSys, kDebug, kCgroup, kCgroup2, kSecurity, kTrace})
    if (static_cast<long>(fs.f_type) == magic) return true;
  return false;
}

}  // namespace

Status CheckOwnFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing file passes, since there is nothing to replace yet.
    if (errno == ENOENT) return Ok();
    return SystemFailure("Will not write " + path, errno);
  }
  if (!S_ISREG(st.st_mode)) return Fail("Will not write " + path + ": " + KindText(st.st_mode));
  if (st.st_uid != ::geteuid())
    return Fail("Will not write " + path + ": it is owned by another user (uid " + std::to_string(st.st_uid) + ")");
  return Ok();
}

Status CheckTrustedFolder(const std::string& path) {
  struct stat st {};
  // stat follows links, so a folder reached through a link is judged by its target.
  if (::stat(path.c_str(), &st) != 0) return SystemFailure("Cannot look at the folder " + path, errno);
  if (!S_ISDIR(st.st_mode)) return Fail("The folder " + path + " is not a folder");
  if (std::string why = UntrustedWhy(st); !why.empty()) return Fail("The folder " + path + " is unsafe: " + why);
  return Ok();
}

Status CheckTrustedProgram(const std::string& path) {
  if (Status folder = CheckTrustedFolder(FolderOf(path)); !folder) return folder;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return SystemFailure("Cannot look at " + path, errno);
  if (!S_ISREG(st.st_mode)) return Fail("Will not run " + path + ": " + KindText(st.st_mode));
  if (std::string why = UntrustedWhy(st); !why.empty()) return Fail("Will not run " + path + ": " + why);
  return Ok();
}

Status CheckLogPath(const std::string& path, const std::string& what) {
  const std::string refused = "Cannot use " + path + " as " + what;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      // For a missing log, the folder it would be created in is checked instead.
      if (IsPseudoFileSystem(FolderOf(path))) return Fail(refused + ": its folder belongs to the kernel (/proc or /sys)");
      return Ok();
    }
    return SystemFailure(refused, errno);
  }
  if (!S_ISREG(st.st_mode)) return Fail(refused + ": " + KindText(st.st_mode));
  if (IsPseudoFileSystem(path)) return Fail(refused + ": it is a file of the kernel (/proc or /sys), not a file on a disk");
  return Ok();
}

// lstat does not follow the last link, so a dangling link still counts.
bool SomethingAt(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace korvane
