#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/process/os_error.h"

namespace korvane {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

namespace {

// Opens (creating it 0600: a lock file others could open would let them hold the lock
// for ever) and tightens a lock file of ours that an older version left readable.
int OpenLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 0700);
  return fd;
}

}  // namespace

Result<bool> FileLock::TryLock() {
  if (fd_ >= 0) return true;
  const int fd = OpenLockFile(path_);
  if (fd < 0) return SystemFailure("Cannot open the lock file " + path_, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    fd_ = fd;
    return true;
  }
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK || error == EINTR) return false;
  return SystemFailure("Cannot lock " + path_, error);
}

Status FileLock::Lock(std::chrono::milliseconds timeout, const std::string& busyMessage) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Result<bool> locked = TryLock();
    if (!locked.ok()) return Fail(locked.error());
    if (*locked) return Ok();
    if (std::chrono::steady_clock::now() >= deadline) return Fail(busyMessage);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace korvane
