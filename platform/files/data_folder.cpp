#include "platform/files/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/list_file.h"
#include "platform/process/os_error.h"
#include "platform/process/process_spawn.h"

namespace korvane {
namespace {

constexpr std::string_view FolderName = "DervikDataBas";

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir that accepts an existing folder; the reason of a failure goes to *why.
bool MakeFolder(const std::string& path, mode_t mode, std::string* why) {
  if (::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsDirectory(path))) return true;
  int err = errno == EEXIST ? ENOTDIR : errno;
  *why = "cannot create " + path + ": " + SystemErrorText(err);
  return false;
}

// Creates the missing folders of an absolute path, like mkdir -p.
bool MakeFolderPath(const std::string& path, std::string* why) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (!part.empty() && part.back() != '/' && !MakeFolder(part, 0700, why)) return false;
    if (slash == std::string::npos) return true;
  }
}

// The folder itself must be ours: a root process writing into a folder another user
// owns could be led through links to rewrite any file. Group or other write permission
// on our own folder is taken away for the same reason.
bool OwnFolder(const std::string& folder, std::string* why) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    *why = "cannot look at " + folder + ": " + SystemErrorText(errno);
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    *why = folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), st.st_mode & 0700) != 0) {
    *why = "cannot make " + folder + " private: " + SystemErrorText(errno);
    return false;
  }
  return true;
}

// DervikDataBas below base, created 0700 when missing; empty text when it cannot be had.
std::string TryBase(const std::string& base, bool createBase, std::string* why) {
  if (base.empty() || base.front() != '/') {
    *why = "\"" + base + "\" is not an absolute path";
    return {};
  }
  if (createBase && !MakeFolderPath(base, why)) return {};
  std::string folder = AppendBackslash(base) + std::string(FolderName);
  if (!MakeFolder(folder, 0700, why) || !OwnFolder(folder, why)) return {};
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *why = "cannot write in " + folder + ": " + SystemErrorText(errno);
    return {};
  }
  return AppendBackslash(folder);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string ProgramFolder() {
  const std::string exe = RunningProgramPath();
  std::size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace

DataFolderSources CurrentDataFolderSources() {
  DataFolderSources s;
  if (const char* xdg = std::getenv("XDG_DATA_HOME")) s.xdgDataHome = xdg;
  s.home = HomeFolder();
  s.programFolder = ProgramFolder();
  return s;
}

DataFolder GetDataFolder(const DataFolderSources& sources) {
  std::string reasons;
  std::string preferred;  // the first candidate tried
  auto attempt = [&](const std::string& base, bool createBase) {
    if (preferred.empty()) preferred = AppendBackslash(base) + std::string(FolderName) + "/";
    std::string why;
    std::string folder = TryBase(base, createBase, &why);
    if (folder.empty()) reasons += (reasons.empty() ? "" : "; ") + why;
    return folder;
  };
  std::string folder;
  // XDG says a relative XDG_DATA_HOME is invalid and is to be ignored.
  if (!sources.xdgDataHome.empty() && sources.xdgDataHome.front() == '/')
    folder = attempt(sources.xdgDataHome, true);
  if (folder.empty() && !sources.home.empty())
    folder = attempt(AppendBackslash(sources.home) + ".local/share", true);
  if (folder.empty()) folder = attempt(sources.programFolder, false);
  if (folder.empty())
    return {AppendBackslash(sources.home.empty() ? "/" : sources.home),
            Fail("No usable data folder (" + reasons + ")"), {}};
  std::string notice;
  if (!reasons.empty())
    notice = "The data folder is " + folder + " (the address list and the scan worker are kept there), not " +
             preferred + ": " + reasons;
  return {folder, Ok(), notice};
}

DataFolder GetDataFolder() { return GetDataFolder(CurrentDataFolderSources()); }

std::string AppendBackslash(std::string_view path) {
  std::string out(path);
  if (out.empty() || out.back() != '/') out += '/';
  return out;
}

std::string ListFilePath(std::string_view dataFolder) {
  return AppendBackslash(dataFolder) + std::string(ListFileName);
}

}  // namespace korvane
