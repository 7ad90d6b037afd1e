#include "platform/net/report_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

std::string g_ownDirectory;

// Empty once this process's receivers are closed; left when something is still in it.
void RemoveOwnDirectory() { ::rmdir(g_ownDirectory.c_str()); }

}  // namespace

Result<std::string> UsePrivateReportDirectory() {
  const std::string pattern = "/tmp/korvane-" + std::to_string(::geteuid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp never takes an existing name, and makes the directory 0700.
  if (::mkdtemp(name.data()) == nullptr) return SystemFailure("cannot create a private report directory", errno);
  const std::string directory = name.data();
  if (::setenv(ReportDirectoryVariable, directory.c_str(), 1) != 0) {
    const int error = errno;
    ::rmdir(directory.c_str());
    return SystemFailure("cannot hand the report directory " + directory + " to the workers", error);
  }
  if (g_ownDirectory.empty()) std::atexit(RemoveOwnDirectory);
  g_ownDirectory = directory;
  return directory;
}

}  // namespace korvane
