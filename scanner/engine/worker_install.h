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

// Writes the resource byte for byte to <workerFolder>/WorkerFileName() with mode 0755,
// unless the user's own sound file of that name is already there (then it is left as it
// is, even when it differs), and returns that path. A file there that another user owns,
// that group or others may write, or a link, is replaced, never run; a folder that is
// not the user's own or that others may write takes nothing (a failure saying why). The
// file is written under a temporary name and renamed, so no half-written worker is ever
// seen under the real name. The folder (GetWorkerFolder's) gets a trailing "/" when it
// has none.
Result<std::string> InstallWorkerFile(const std::string& workerFolder,
                                      const QString& resource = QStringLiteral(":/EXE/101"));

}  // namespace korvane
