#pragma once
// Where the system's search finds a program.
#include <string>

namespace korvane {

// Full path of the program that `name` starts, or empty when there is none. A name
// containing "/" is a path and is checked as it is. Otherwise the folders of $PATH are
// searched (the exec default "/bin:/usr/bin" when it is unset; empty entries, which
// would mean the current folder, are skipped), then /usr/local/sbin, /usr/sbin and
// /sbin: Debian keeps network tools there (ip, arp, route) that ordinary users may run
// but whose folders are not in their PATH.
std::string FindProgram(const std::string& name);

inline bool IsProgramFound(const std::string& name) { return !FindProgram(name).empty(); }

}  // namespace korvane
