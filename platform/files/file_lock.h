#pragma once
// Why not QLockFile: it excludes by creating and removing the file, not by this flock that other instances hold.
// An exclusive lock on a lock file (flock), shared by every process that names the same
// file. Plain C++ and POSIX (no Qt).
#include <chrono>
#include <string>

#include "core/result.h"

namespace korvane {

class FileLock {
 public:
  explicit FileLock(std::string path) : path_(std::move(path)) {}
  ~FileLock();  // releases the lock
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Takes the lock, trying again until `timeout` has passed (polled rather than
  // blocking, so a stuck holder costs a message, not a hang). The lock file is created
  // 0600 when missing (one of ours with wider permissions is narrowed), so no other
  // user can hold it, and never removed: removing it would let two holders lock two
  // different files. A lock still held elsewhere at the end fails with `busyMessage`;
  // other failures say "Cannot <do what> <path>: reason".
  Status Lock(std::chrono::milliseconds timeout, const std::string& busyMessage);
  // One try: true when locked (now or before), false while another holder has it.
  Result<bool> TryLock();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace korvane
