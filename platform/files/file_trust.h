#pragma once
// Checks made before a file is written or run, so that a process running as root never
// writes through a link another user planted, into another user's file, or runs a file
// another user could have written. Plain C++ and POSIX (no Qt).
#include <string>

#include "core/result.h"

namespace korvane {

// A file the program is about to replace: missing, or a regular file (not a symbolic
// link) owned by the effective user. Otherwise fails with "Will not write <path>: why".
Status CheckOwnFile(const std::string& path);

// A folder the program keeps its files in: owned by the effective user (or root) and not
// writable by group or others. Otherwise fails with "<path> ...: why".
Status CheckTrustedFolder(const std::string& path);

// A file the program is about to run: a regular file (not a symbolic link) owned by the
// effective user (or root), not writable by group or others, in a folder that passes
// CheckTrustedFolder.
Status CheckTrustedProgram(const std::string& path);

// A path chosen for a log that is appended to: missing, or a regular file on a disk
// (not a pipe, a device, a folder, nor a file of /proc or /sys). Looking never opens the
// path, so a pipe cannot block the caller. Fails with "Cannot use <path> as <what>: why".
Status CheckLogPath(const std::string& path, const std::string& what);

// Whether anything (a dangling link too) is at the path.
bool SomethingAt(const std::string& path);

}  // namespace korvane
