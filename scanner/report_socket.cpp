/*
 * Creates and checks the per-user report directory, then binds, probes and sends to the Unix
 * datagram sockets inside it, for both the receiving window and the sending worker. Every failure
 * goes through Fail. Fail puts the message and the system's error text into *error when given, and
 * leaves errno set to the code, so callers can both show the text and test errno; the receiver
 * retries only on EADDRINUSE. The receiver calls PrepareReportDirectory before BindReportSocket.
 * The sender only checks the directory, then opens one socket for each datagram it sends.
 */
#include "scanner/report_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/worker_report.h"

namespace korvane {
namespace {

std::string ErrorText(int error) {
  char text[256];
  return ::strerror_r(error, text, sizeof text);  // GNU form: returns the text
}

// A code of 0 adds no system text and leaves errno untouched. Fail(e, "x", ENOTDIR) gives "x: "
// followed by ENOTDIR's text, with errno set to ENOTDIR.
bool Fail(std::string* error, const std::string& text, int code) {
  if (error) *error = code ? text + ": " + ErrorText(code) : text;
  if (code) errno = code;
  return false;
}

bool MakeAddress(const std::string& path, sockaddr_un& address, std::string* error) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that the zeroed address keeps a terminating zero. An
  // embedded zero byte would cut the path short.
  if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
    return Fail(error, "the report socket path '" + path + "' is empty or too long", ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Shared by both checks: lstat, so a symbolic link in its place is refused as well.
bool CheckOwnDirectory(const std::string& directory, struct stat& st, std::string* error) {
  if (::lstat(directory.c_str(), &st) != 0) return Fail(error, "report directory " + directory, errno);
  if (!S_ISDIR(st.st_mode))
    return Fail(error, "report directory " + directory + " is not a directory", ENOTDIR);
  if (st.st_uid != ::geteuid())
    return Fail(error, "report directory " + directory + " belongs to another user", EPERM);
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return Fail(error, "report directory " + directory + " can be written by other users", EPERM);
  return true;
}

}  // namespace

std::string ReportDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string base = runtime;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/korvane";
  }
  return "/tmp/korvane-" + std::to_string(::geteuid());
}

std::string ReportSocketPath(const std::string& directory, std::uint32_t handle) {
  return directory + "/report-" + std::to_string(handle);
}

bool PrepareReportDirectory(const std::string& directory, std::string* error) {
  // EEXIST is accepted because the checks below decide whether an existing directory may be used.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return Fail(error, "cannot create report directory " + directory, errno);
  struct stat st {};
  if (!CheckOwnDirectory(directory, st, error)) return false;
  // Only the permission bits count. A 0755 directory of the user is narrowed to 0700, while one
  // that group or others can write was already refused above.
  if ((st.st_mode & 07777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
    return Fail(error, "cannot restrict report directory " + directory + " to mode 0700", errno);
  return true;
}

bool CheckReportDirectory(const std::string& directory, std::string* error) {
  struct stat st {};
  return CheckOwnDirectory(directory, st, error);
}

int BindReportSocket(const std::string& path, std::string* error) {
  sockaddr_un address{};
  if (!MakeAddress(path, address, error)) return -1;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Fail(error, "cannot open a report socket", errno);
    return -1;
  }
  // There are at most two binds, and the second comes only after a stale socket file was removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int bindError = errno;
    struct stat st {};
    if (bindError != EADDRINUSE || attempt > 0 || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      break;
    // Someone's socket file: replace it only when nobody receives on it any more.
    int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) break;
    // Connecting to a socket file that nobody has bound fails with ECONNREFUSED. Any other result
    // means a receiver may still hold it, so the file is left in place.
    const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                      errno != ECONNREFUSED;
    ::close(probe);
    if (live || ::unlink(path.c_str()) != 0) {
      errno = EADDRINUSE;
      break;
    }
  }
  // errno is read before close, so that close cannot replace the bind error in the message.
  const int bindError = errno;
  ::close(fd);
  Fail(error, "cannot bind the report socket " + path, bindError);
  return -1;
}

bool SendReportDatagram(const std::string& path, const std::vector<std::uint8_t>& datagram,
                        std::string* error) {
  sockaddr_un address{};
  if (!MakeAddress(path, address, error)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(error, "cannot open a socket for the report", errno);
  ssize_t sent;
  // A signal that interrupts the blocking send makes it repeat.
  do {
    sent = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                    sizeof address);
  } while (sent < 0 && errno == EINTR);
  const int sendError = errno;
  ::close(fd);
  if (sent < 0) return Fail(error, "cannot send the report to " + path, sendError);
  // A datagram is sent whole or not at all, so a shorter count is reported as EMSGSIZE.
  if (static_cast<std::size_t>(sent) != datagram.size())
    return Fail(error, "the report to " + path + " was cut short", EMSGSIZE);
  return true;
}

bool SendWorkerReport(std::uint32_t handle, const std::string& text, std::string* error) {
  // MakeWorkerReport gives nothing for a text too long for one report.
  std::optional<WorkerReport> report = MakeWorkerReport(text);
  if (!report)
    return Fail(error, "a report of " + std::to_string(text.size()) + " characters is longer than " +
                           std::to_string(MaxReportText), EMSGSIZE);
  const std::string directory = ReportDirectory();
  if (!CheckReportDirectory(directory, error)) return false;
  return SendReportDatagram(ReportSocketPath(directory, handle), EncodeReportDatagram(*report), error);
}

}  // namespace korvane
