#include "scanner/worker_install.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "core/product.h"
#include "lists/data_folder.h"


namespace korvane {
namespace {

std::string ErrorText(int error) {
  char text[256];
  return ::strerror_r(error, text, sizeof text);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes `bytes` to a new temporary file beside `path` and moves it into place. With
// `keepExisting`, a file that appeared at `path` meanwhile wins and ours is dropped.
bool WriteWholeFile(const std::string& path, const QByteArray& bytes, bool keepExisting, std::string* error) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = "cannot create a file beside " + path + ": " + ErrorText(errno);
    return false;
  }
  const char* data = bytes.constData();
  std::size_t left = static_cast<std::size_t>(bytes.size());
  int failure = 0;
  while (left > 0 && !failure) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failure = n < 0 ? errno : EIO;
    else {
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (!failure && ::fchmod(fd, 0755) != 0) failure = errno;
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure) {
    int moved = keepExisting ? ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE)
                             : ::rename(temp.c_str(), path.c_str());
    if (moved != 0 && keepExisting && errno == EINVAL)  // a file system without no-replace renames
      moved = ::rename(temp.c_str(), path.c_str());
    if (moved == 0) return true;
    if (keepExisting && errno == EEXIST && IsFile(path)) {  // another instance was quicker
      ::unlink(temp.c_str());
      return true;
    }
    failure = errno;
  }
  ::unlink(temp.c_str());
  *error = "cannot write " + path + ": " + ErrorText(failure);
  return false;
}

}  // namespace

std::string WorkerFileName() {
  const std::string version = ProductVersion;
  std::string digits;
  for (char c : version)
    if (c != '.') digits += c;
  return "Brolvek" + digits + ".exe";
}

std::string InstallWorkerFile(const std::string& dataFolder, const std::string& programFolder,
                              std::string* error, const QString& resource) {
  std::string failure;
  const std::string path = AppendBackslash(dataFolder) + WorkerFileName();
  if (IsFile(path)) return path;

  QFile image(resource);
  QByteArray bytes;
  if (!image.open(QIODevice::ReadOnly)) {
    failure = "the program carries no worker image (" + resource.toStdString() + ")";
  } else {
    bytes = image.readAll();
    if (bytes.isEmpty()) failure = "the worker image " + resource.toStdString() + " is empty";
  }
  if (failure.empty() && WriteWholeFile(path, bytes, true, &failure)) {
    if (error) error->clear();
    return path;
  }

  const std::string fallback = AppendBackslash(programFolder) + WorkerFileName();
  std::string second;
  if (!bytes.isEmpty() && WriteWholeFile(fallback, bytes, false, &second)) {
    if (error) *error = failure;
    return fallback;
  }
  if (error) *error = second.empty() ? failure : failure + "; " + second;
  return {};
}

}  // namespace korvane
