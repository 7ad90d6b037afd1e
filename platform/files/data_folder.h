#pragma once
// Where the program keeps its per-user files (the address list, the scan worker).
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane {

// What the data folder is chosen from; read from the environment by
// CurrentDataFolderSources, or given by a test.
struct DataFolderSources {
  std::string xdgDataHome;    // $XDG_DATA_HOME; empty when unset
  std::string home;           // the user's home folder
  std::string programFolder;  // folder of the running executable
};

DataFolderSources CurrentDataFolderSources();

// The data folder, always with a trailing "/", in this order of preference:
//   $XDG_DATA_HOME/DervikDataBas/          when XDG_DATA_HOME is an absolute path
//   <home>/.local/share/DervikDataBas/
//   <program folder>/DervikDataBas/
// A candidate is taken when its folder exists or can be created, is the user's own and
// is writable
// (missing folders above DervikDataBas are created for the first two, with mode 0700).
// When none can be had, the home folder itself is the path, nothing is created, and
// the status tells why.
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

// The path with a trailing "/" added unless it already ends in one.
std::string AppendBackslash(std::string_view path);

// Path of the address list file inside a data folder.
std::string ListFilePath(std::string_view dataFolder);

}  // namespace korvane
