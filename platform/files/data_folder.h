#pragma once
// Where the program keeps its per-user files: the address list in the data folder, the
// scan worker in a private folder it can be run from.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane {

// What the data folder is chosen from; read from the environment by
// CurrentDataFolderSources, or given by a test.
struct DataFolderSources {
  std::string xdgDataHome;    // $XDG_DATA_HOME; empty when unset
  std::string home;           // the user's home folder
};

DataFolderSources CurrentDataFolderSources();

// The data folder, always with a trailing "/", in this order of preference:
//   $XDG_DATA_HOME/DervikDataBas/          when XDG_DATA_HOME is an absolute path
//   <home>/.local/share/DervikDataBas/
// A candidate is taken when its folder exists or can be created, is the user's own and
// is writable (missing folders above DervikDataBas are created, with mode 0700).
// When neither can be had, the path is empty (the program goes on without its list
// file), and the status tells why. Nothing is ever made beside the program itself,
// which may be /usr/bin.
// A folder created here is 0700, and one that belongs to another user is never taken
// (ours loses any group or other permissions).
struct DataFolder {
  std::string path;
  Status status;
  // When a folder was found but not the preferred one: which is used and why the
  // preferred one (or ones) could not be; empty otherwise. For the user to read.
  std::string notice;
};
DataFolder GetDataFolder(const DataFolderSources& sources);
DataFolder GetDataFolder();

// What the worker folder is chosen from; read from the environment by
// CurrentWorkerFolderSources, or given by a test.
struct WorkerFolderSources {
  std::string runtimeDir;  // $XDG_RUNTIME_DIR; empty when unset
  std::string cacheHome;   // $XDG_CACHE_HOME; empty when unset
  std::string home;        // the user's home folder
  // Whether the file system holding an existing folder is mounted noexec (nothing can
  // be run from it). Empty: statvfs's ST_NOEXEC.
  std::function<bool(const std::string& folder)> noExec;
};

WorkerFolderSources CurrentWorkerFolderSources();

// The folder the scan worker is written to and started from, with a trailing "/":
//   $XDG_RUNTIME_DIR/korvane/   when XDG_RUNTIME_DIR is absolute, exists, and is not noexec
//   $XDG_CACHE_HOME/korvane/    when XDG_CACHE_HOME is absolute, else <home>/.cache/korvane/
// The first that can be had the way the data folder is (the user's own, made 0700 and
// private, writable), on a file system that is not noexec. XDG_RUNTIME_DIR itself is
// never created. Fails, giving each candidate's reason, when none can be had.
Result<std::string> GetWorkerFolder(const WorkerFolderSources& sources);
Result<std::string> GetWorkerFolder();

// The path with a trailing "/" added unless it already ends in one.
std::string AppendBackslash(std::string_view path);

// Path of the address list file inside a data folder.
std::string ListFilePath(std::string_view dataFolder);

}  // namespace korvane
