/*
 * Finds a writable per-user data folder by trying up to three bases in turn: an absolute
 * XDG_DATA_HOME, then .local/share under the home folder, then the running program's own folder.
 * For each base, TryBase creates the FolderName subfolder and checks that files can be made in it.
 * The first base that works wins. CurrentDataFolderSources gathers the environment and program
 * path into a struct, so GetDataFolder can also be run on given sources. When every base fails,
 * the reasons are joined with "; " and returned as a failure, together with the home folder (or
 * "/") as the path.
 */
#include "platform/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/list_file.h"
#include "platform/os_error.h"
#include "platform/process_spawn.h"

namespace korvane {
namespace {

constexpr std::string_view FolderName = "DervikDataBas";

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir that accepts an existing folder; the reason of a failure goes to *why.
bool MakeFolder(const std::string& path, mode_t mode, std::string* why) {
  // mkdir also gives EEXIST for an existing plain file, so IsDirectory tells the two apart, and a
  // file in the way is then reported as ENOTDIR.
  if (::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsDirectory(path))) return true;
  int err = errno == EEXIST ? ENOTDIR : errno;
  *why = "cannot create " + path + ": " + SystemErrorText(err);
  return false;
}

// Creates the missing folders of an absolute path, like mkdir -p.
bool MakeFolderPath(const std::string& path, std::string* why) {
  // The search starts at index 1 so the root slash gives no empty prefix; "/a/b" tries "/a", then
  // the whole "/a/b" once find returns npos.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    // A trailing slash, as in "/a/", yields the prefix "/a/" last, which is skipped because "/a"
    // was already made.
    if (!part.empty() && part.back() != '/' && !MakeFolder(part, 0700, why)) return false;
    if (slash == std::string::npos) return true;
  }
}

// DervikDataBas below base, created when missing; empty text when it cannot be had.
std::string TryBase(const std::string& base, bool createBase, std::string* why) {
  if (base.empty() || base.front() != '/') {
    *why = "\"" + base + "\" is not an absolute path";
    return {};
  }
  if (createBase && !MakeFolderPath(base, why)) return {};
  std::string folder = AppendBackslash(base) + std::string(FolderName);
  if (!MakeFolder(folder, 0777, why)) return {};
  // An existing folder may belong to someone else, so write and search access are checked before
  // the folder is accepted.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    *why = "cannot write in " + folder + ": " + SystemErrorText(errno);
    return {};
  }
  return AppendBackslash(folder);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // If the passwd entry does not fit in this buffer the call fails, and the result is empty text.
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
  // A program at the root, such as "/prog", has its slash at 0 and gets "/" rather than an empty
  // prefix.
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
  auto attempt = [&reasons](const std::string& base, bool createBase) {
    std::string why;
    std::string folder = TryBase(base, createBase, &why);
    // Each failed base adds its reason, so the final failure lists every base that was tried, in
    // order.
    if (folder.empty()) reasons += (reasons.empty() ? "" : "; ") + why;
    return folder;
  };
  std::string folder;
  // XDG says a relative XDG_DATA_HOME is invalid and is to be ignored.
  if (!sources.xdgDataHome.empty() && sources.xdgDataHome.front() == '/')
    folder = attempt(sources.xdgDataHome, true);
  if (folder.empty() && !sources.home.empty())
    folder = attempt(AppendBackslash(sources.home) + ".local/share", true);
  // The program folder is not created (createBase false); an empty or relative path fails in
  // TryBase with its own reason.
  if (folder.empty()) folder = attempt(sources.programFolder, false);
  if (!folder.empty()) return {folder, Ok()};
  return {AppendBackslash(sources.home.empty() ? "/" : sources.home), Fail("No usable data folder (" + reasons + ")")};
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
