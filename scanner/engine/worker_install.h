#pragma once
// Puts the scan worker, which the program carries as the resource ":/EXE/101", on disk
// where the scanner starts it from.
#include <QString>
#include <string>

#include "core/result.h"

namespace korvane {

// "Brolvek432.exe": "Brolvek", the program's version "4.32" without its ".", ".exe".
// A new version thus installs a new file and never rewrites an old one.
std::string WorkerFileName();

// Where the worker file is in place.
struct InstalledWorker {
  std::string path;
  // When `path` is the program folder's: why the data folder could not take the file.
  std::string fellBack;
};

// Writes the resource byte for byte to <dataFolder>/WorkerFileName() with mode 0755,
// unless the user's own sound file of that name is already there (then it is left as it
// is, even when it differs). A file there that another user owns, that group or others
// may write, or a link, is replaced, never run; a data folder that is not the user's own
// or that others may write takes nothing. When that fails, writes it to
// <programFolder>/WorkerFileName() instead (same checks), replacing a file there. Files
// are written under a temporary name and renamed, so no half-written worker is ever
// seen under the real name. Fails, saying why, when both failed. Each folder gets a
// trailing "/" when it has none.
Result<InstalledWorker> InstallWorkerFile(const std::string& dataFolder, const std::string& programFolder,
                                          const QString& resource = QStringLiteral(":/EXE/101"));

}  // namespace korvane
