/*
 * Carries worker reports to a receiving window over Unix-domain datagram sockets. A receiver
 * prepares the report directory, picks a handle, binds a non-blocking socket named after it, and
 * later closes and unlinks it. A worker checks the same directory and sends one encoded datagram
 * to the handle's path. Failures go through Refuse, so callers can read errno (EADDRINUSE,
 * EMSGSIZE, ENAMETOOLONG) to tell them apart. Before the first automatically chosen handle, a
 * once-per-process sweep removes socket files whose receiver no longer listens.
 */
#include "platform/net/report_socket.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/worker_report.h"
#include "platform/net/report_directory.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

// "text: reason", with errno set to the code for callers that tell failures apart.
Failure Refuse(const std::string& text, int code) {
  Failure failure = SystemFailure(text, code);
  // Set after the failure text is built, so the code callers read is the last thing written to
  // errno.
  errno = code;
  return failure;
}

Status MakeAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, hence >=: Linux's 108-byte sun_path takes at most
  // 107 characters. An embedded NUL would silently shorten the name the kernel binds.
  if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
    return Refuse("the report socket path '" + path + "' is empty or too long", ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  return Ok();
}

// Shared by both checks: lstat, so a symbolic link in its place is refused as well.
Status CheckOwnDirectory(const std::string& directory, struct stat& st) {
  if (::lstat(directory.c_str(), &st) != 0) return Refuse("report directory " + directory, errno);
  if (!S_ISDIR(st.st_mode)) return Refuse("report directory " + directory + " is not a directory", ENOTDIR);
  if (st.st_uid != ::geteuid()) return Refuse("report directory " + directory + " belongs to another user", EPERM);
  // Anyone else who could write here could put a socket file of their own in a receiver's place.
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    return Refuse("report directory " + directory + " can be written by other users", EPERM);
  return Ok();
}

// Handles are pid * 512 + a count of this process's endpoints: below 2^31 for every pid
// Linux can give (at most 2^22), and distinct for 512 windows of one process.
constexpr std::uint32_t kEndpointsPerProcess = 512;
// Shared by every thread of the process; fetch_add gives each call its own count.
std::atomic<std::uint32_t> g_endpointCount{0};

}  // namespace

std::string ReportDirectory() {
  // One the program made for itself and its workers (report_directory.h).
  if (const char* handed = std::getenv(ReportDirectoryVariable); handed && handed[0] == '/') return handed;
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

Status PrepareReportDirectory(const std::string& directory) {
  // EEXIST is accepted because the checks below decide whether the existing entry will do.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse("cannot create report directory " + directory, errno);
  struct stat st {};
  if (Status own = CheckOwnDirectory(directory, st); !own.ok()) return own;
  // 07777 covers the permission and special bits. A directory of mode 0711 passes the write check
  // and is tightened here to 0700.
  if ((st.st_mode & 07777) != 0700 && ::chmod(directory.c_str(), 0700) != 0)
    return Refuse("cannot restrict report directory " + directory + " to mode 0700", errno);
  return Ok();
}

Status CheckReportDirectory(const std::string& directory) {
  struct stat st {};
  return CheckOwnDirectory(directory, st);
}

Result<int> BindReportSocket(const std::string& path) {
  sockaddr_un address{};
  if (Status made = MakeAddress(path, address); !made.ok()) return Fail(made.error());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Refuse("cannot open a report socket", errno);
  // At most two binds: the first, and one more after a stale socket file has been removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int bindError = errno;
    struct stat st {};
    // Any error other than EADDRINUSE, a second failure, or a name held by something that is not a
    // socket ends the attempts.
    if (bindError != EADDRINUSE || attempt > 0 || ::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      break;
    // Someone's socket file: replace it only when nobody receives on it any more.
    int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) break;
    // Only ECONNREFUSED proves that nobody is bound there. A successful connect, or any other
    // error, counts as a live receiver.
    const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                      errno != ECONNREFUSED;
    ::close(probe);
    if (live || ::unlink(path.c_str()) != 0) {
      // Reported as EADDRINUSE so OpenEndpoint can tell a taken handle from other failures.
      errno = EADDRINUSE;
      break;
    }
  }
  const int bindError = errno;
  ::close(fd);
  return Refuse("cannot bind the report socket " + path, bindError);
}

Status SendReportDatagram(const std::string& path, const std::vector<std::uint8_t>& datagram) {
  sockaddr_un address{};
  if (Status made = MakeAddress(path, address); !made.ok()) return made;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Refuse("cannot open a socket for the report", errno);
  ssize_t sent;
  // Retried only when a signal interrupts the send.
  do {
    sent = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&address),
                    sizeof address);
  } while (sent < 0 && errno == EINTR);
  // Saved before close, which may change errno.
  const int sendError = errno;
  ::close(fd);
  if (sent < 0) return Refuse("cannot send the report to " + path, sendError);
  // A short count is reported as EMSGSIZE, so the sender never treats a partial report as
  // delivered.
  if (static_cast<std::size_t>(sent) != datagram.size())
    return Refuse("the report to " + path + " was cut short", EMSGSIZE);
  return Ok();
}

Status SendWorkerReport(std::uint32_t handle, const std::string& text) {
  std::optional<WorkerReport> report = MakeWorkerReport(text);
  if (!report)
    return Refuse("a report of " + std::to_string(text.size()) + " characters is longer than " +
                      std::to_string(MaxReportText),
                  EMSGSIZE);
  const std::string directory = ReportDirectory();
  // The report is not sent through a directory that fails the ownership and mode checks.
  if (Status checked = CheckReportDirectory(directory); !checked.ok()) return checked;
  return SendReportDatagram(ReportSocketPath(directory, handle), EncodeReportDatagram(*report));
}

namespace {

// A socket file of this user that no live receiver holds: connecting is refused.
bool StaleSocketFile(const std::string& path) {
  struct stat st {};
  // Only this user's own socket files are candidates; anything else in the directory is left
  // alone.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) return false;
  sockaddr_un address{};
  if (!MakeAddress(path, address).ok()) return false;
  const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  // Only a refusal marks the file as stale; any other connect error leaves it in place.
  const bool refused = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == ECONNREFUSED;
  ::close(probe);
  return refused;
}

}  // namespace

int RemoveStaleReportSockets(const std::string& directory) {
  DIR* folder = ::opendir(directory.c_str());
  if (!folder) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    // rfind from position 0 is a starts-with test; "." and ".." fail it.
    if (name.rfind("report-", 0) != 0) continue;
    const std::string path = directory + "/" + name;
    // A file that cannot be unlinked is not counted.
    if (StaleSocketFile(path) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(folder);
  return removed;
}

namespace {

// *inUse tells whether a live receiver holds the handle.
Result<ReportEndpoint> OpenEndpoint(std::uint32_t handle, bool* inUse) {
  *inUse = false;
  // 2147483647 is 2^31 - 1, the upper end of the handle range.
  if (handle == 0 || handle > 2147483647u) return Fail("a report handle is a number from 1 to 2147483647");
  std::string directory = ReportDirectory();
  // UsePrivateReportDirectory also sets the environment variable, so later ReportDirectory calls
  // and later workers see the new directory.
  if (Status prepared = PrepareReportDirectory(directory); !prepared.ok()) {
    // Another user's, or not private: a directory of our own instead of no scan.
    Result<std::string> own = UsePrivateReportDirectory();
    if (!own.ok()) return Fail(prepared.error() + "; " + own.error());
    directory = *own;
  }
  const std::string path = ReportSocketPath(directory, handle);
  Result<int> fd = BindReportSocket(path);
  *inUse = !fd.ok() && errno == EADDRINUSE;
  if (!fd.ok()) return Fail(fd.error());
  return ReportEndpoint{handle, path, *fd};
}

}  // namespace

Result<ReportEndpoint> OpenReportEndpoint(std::uint32_t handle) {
  bool inUse = false;
  return OpenEndpoint(handle, &inUse);
}

Result<ReportEndpoint> OpenReportEndpoint() {
  // Files that receivers killed outright left behind, once per process.
  static std::once_flag swept;
  // The sweep runs only when the directory already passes the sender's check; nothing is created
  // here.
  std::call_once(swept, [] {
    const std::string directory = ReportDirectory();
    if (CheckReportDirectory(directory).ok()) RemoveStaleReportSockets(directory);
  });
  const auto pid = static_cast<std::uint32_t>(::getpid());
  std::string lastError;
  for (std::uint32_t tries = 0; tries < kEndpointsPerProcess; ++tries) {
    // The count wraps at 512. Example: pid 1234 with count 2 gives handle 1234 * 512 + 2 = 631810.
    const std::uint32_t count = g_endpointCount.fetch_add(1) % kEndpointsPerProcess;
    const std::uint32_t handle = (pid % (1u << 22)) * kEndpointsPerProcess + count;
    // Handle 0 arises only when pid % 2^22 and the count are both 0; OpenEndpoint would reject it.
    if (handle == 0) continue;
    bool inUse = false;
    Result<ReportEndpoint> endpoint = OpenEndpoint(handle, &inUse);
    if (endpoint.ok()) return endpoint;
    lastError = endpoint.error();
    if (!inUse) break;  // only a taken handle is worth another try
  }
  return Fail(lastError);
}

void CloseReportEndpoint(ReportEndpoint& endpoint) {
  // A closed or never-opened endpoint is skipped, so a second close is harmless.
  if (endpoint.fd < 0) return;
  ::close(endpoint.fd);
  ::unlink(endpoint.path.c_str());
  // Resets to handle 0, an empty path and fd -1.
  endpoint = {};
}

std::optional<std::size_t> ReceiveReportDatagram(int fd, std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (got >= 0) return static_cast<std::size_t>(got);
    // EAGAIN means the queue is empty; any other error also gives nullopt.
    if (errno != EINTR) return std::nullopt;  // EAGAIN: all read
  }
}

}  // namespace korvane
