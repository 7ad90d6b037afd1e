/*
 * Takes an exclusive flock on a lock file, polling every 2 ms until the timeout, and keeps the
 * descriptor open so the lock lasts until the FileLock is destroyed. A second Lock while the lock
 * is held returns Ok at once.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/os_error.h"

namespace korvane {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

Status FileLock::Lock(std::chrono::milliseconds timeout, const std::string& busyMessage) {
  if (fd_ >= 0) return Ok();
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  // flock needs no write access, so a read-only lock file still works.
  if (fd < 0) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return SystemFailure("Cannot open the lock file " + path_, errno);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return Ok();
    }
    const int error = errno;
    Status failed = Ok();
    if (error != EWOULDBLOCK && error != EINTR) failed = SystemFailure("Cannot lock " + path_, error);
    else if (std::chrono::steady_clock::now() >= deadline) failed = Fail(busyMessage);
    if (!failed.ok()) {
      ::close(fd);
      return failed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace korvane
