/*
 * Picks and prepares the per-user data folder and the scan worker's folder from XDG variables and
 * the home folder, each candidate going through TryBase: missing folders are made 0700, one owned
 * by another user is refused, group and other bits are stripped and write access is checked. The
 * failures of the candidates are gathered into one text joined with "; ", so the final status or
 * notice names every reason. The Sources structs come from the environment or from a test, so the
 * choice itself reads no environment variables.
 */
#include "platform/files/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

#include "core/list_file.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

constexpr std::string_view FolderName = "DervikDataBas";

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir that accepts an existing folder.
Status MakeFolder(const std::string& path, mode_t mode) {
  // An existing folder counts as made; an existing file or other non-folder there is reported as
  // ENOTDIR.
  if (::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsDirectory(path))) return Ok();
  const int err = errno == EEXIST ? ENOTDIR : errno;
  return Fail("cannot create " + path + ": " + SystemErrorText(err));
}

// Creates the missing folders of an absolute path, like mkdir -p.
Status MakeFolderPath(const std::string& path) {
  // Walks each prefix ending before a '/': "/a/b/c" makes "/a", "/a/b", then, when find gives
  // npos, the whole "/a/b/c". Prefixes ending in '/' from doubled slashes are skipped.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && part.back() != '/')
      if (Status made = MakeFolder(part, 0700); !made) return made;
    if (slash == std::string::npos) return Ok();
  }
}

// The folder itself must be ours: a root process writing into a folder another user
// owns could be led through links to rewrite any file. Group or other write permission
// on our own folder is taken away for the same reason.
Status OwnFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return Fail("cannot look at " + folder + ": " + SystemErrorText(errno));
  if (st.st_uid != ::geteuid())
    return Fail(folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  // Keeps only the owner's bits: a 0755 folder becomes 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), st.st_mode & 0700) != 0)
    return Fail("cannot make " + folder + " private: " + SystemErrorText(errno));
  return Ok();
}

// The folder `name` below base, created 0700 when missing. `checkBase` may refuse the
// base once it exists.
Result<std::string> TryBase(const std::string& base, bool createBase, std::string_view name = FolderName,
                            const std::function<Status(const std::string&)>& checkBase = {}) {
  // Relative or empty bases are refused before anything is created.
  if (base.empty() || base.front() != '/') return Fail("\"" + base + "\" is not an absolute path");
  if (createBase)
    if (Status made = MakeFolderPath(base); !made) return Fail(made.error());
  // Without createBase the base must already exist as a folder; TryBase never makes it.
  if (!createBase && !IsDirectory(base)) return Fail(base + " is not a folder");
  if (checkBase)
    if (Status usable = checkBase(base); !usable) return Fail(usable.error());
  const std::string folder = AppendBackslash(base) + std::string(name);
  // Only the last level is made here, with 0700; MakeFolderPath handled the base.
  if (Status made = MakeFolder(folder, 0700); !made) return Fail(made.error());
  if (Status own = OwnFolder(folder); !own) return Fail(own.error());
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return Fail("cannot write in " + folder + ": " + SystemErrorText(errno));
  return AppendBackslash(folder);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // Used only when HOME is unset or empty; a buffer too small for the entry makes getpwuid_r fail
  // and gives an empty result.
  std::vector<char> buffer(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

DataFolderSources CurrentDataFolderSources() {
  DataFolderSources s;
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) s.xdgDataHome = xdg;
  s.home = HomeFolder();
  return s;
}

DataFolder GetDataFolder(const DataFolderSources& sources) {
  std::string reasons;
  std::string preferred;  // the first candidate tried
  auto attempt = [&](const std::string& base, bool createBase) {
    // Records the first candidate actually tried, whether or not it succeeds, so the notice can
    // name it.
    if (preferred.empty()) preferred = AppendBackslash(base) + std::string(FolderName) + "/";
    const Result<std::string> folder = TryBase(base, createBase);
    if (!folder) reasons += (reasons.empty() ? "" : "; ") + folder.error();
    return folder.value_or(std::string());
  };
  std::string folder;
  // XDG says a relative XDG_DATA_HOME is invalid and is to be ignored.
  if (!sources.xdgDataHome.empty() && sources.xdgDataHome.front() == '/')
    folder = attempt(sources.xdgDataHome, true);
  if (folder.empty() && !sources.home.empty())
    folder = attempt(AppendBackslash(sources.home) + ".local/share", true);
  // Both candidates failed or none applied; with no reasons gathered, the home folder was missing.
  if (folder.empty())
    return {{}, Fail("No usable data folder, so the address list is not kept (" +
                     (reasons.empty() ? std::string("no home folder") : reasons) + ")"), {}};
  std::string notice;
  // Reasons exist here only when an earlier candidate failed, so a notice appears only when the
  // fallback under home was used.
  if (!reasons.empty())
    notice = "The data folder is " + folder + " (the address list is kept there), not " +
             preferred + ": " + reasons;
  return {folder, Ok(), notice};
}

DataFolder GetDataFolder() { return GetDataFolder(CurrentDataFolderSources()); }

WorkerFolderSources CurrentWorkerFolderSources() {
  WorkerFolderSources s;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) s.runtimeDir = runtime;
  if (const char* cache = std::getenv("XDG_CACHE_HOME")) s.cacheHome = cache;
  s.home = HomeFolder();
  return s;
}

Result<std::string> GetWorkerFolder(const WorkerFolderSources& sources) {
  const auto noExec = [&](const std::string& folder) {
    // A test's noExec hook replaces the statvfs check; a statvfs failure counts as executable.
    if (sources.noExec) return sources.noExec(folder);
    struct statvfs fs {};
    return ::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_NOEXEC) != 0;
  };
  // A worker written where nothing may be run would only fail at the first scan.
  const auto runnable = [&](const std::string& base) -> Status {
    // Checked on the base once it exists, before the korvane folder is made in it.
    if (noExec(base)) return Fail(base + " is on a file system mounted noexec");
    return Ok();
  };
  std::string reasons;
  const auto attempt = [&](const std::string& base, bool createBase) {
    const Result<std::string> folder = TryBase(base, createBase, "korvane", runnable);
    if (!folder) reasons += (reasons.empty() ? "" : "; ") + folder.error();
    return folder.value_or(std::string());
  };
  std::string folder;
  // Made by the system for this login, and never created here.
  if (!sources.runtimeDir.empty() && sources.runtimeDir.front() == '/') folder = attempt(sources.runtimeDir, false);
  if (folder.empty()) {
    // Only one cache base is tried: an absolute XDG_CACHE_HOME excludes the home fallback even
    // when it fails.
    if (!sources.cacheHome.empty() && sources.cacheHome.front() == '/')
      folder = attempt(sources.cacheHome, true);
    else if (!sources.home.empty())
      folder = attempt(AppendBackslash(sources.home) + ".cache", true);
  }
  if (folder.empty())
    return Fail("No folder to run the scan worker from (" + (reasons.empty() ? std::string("no home folder") : reasons) +
                ")");
  return folder;
}

Result<std::string> GetWorkerFolder() { return GetWorkerFolder(CurrentWorkerFolderSources()); }

std::string AppendBackslash(std::string_view path) {
  std::string out(path);
  // An empty path becomes "/"; "/a/" stays as it is.
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string ListFilePath(std::string_view dataFolder) {
  // The data folder may be passed with or without its trailing '/'.
  return AppendBackslash(dataFolder) + std::string(ListFileName);
}

}  // namespace korvane
