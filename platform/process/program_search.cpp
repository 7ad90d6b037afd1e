/*
 * Looks a program name up the way exec's search does, with three sbin folders added after $PATH.
 */
#include "platform/process/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace korvane {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // Directories fail S_ISREG; access checks execute permission for the real user.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  // A relative name with a slash is checked against the current folder.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string folders = env != nullptr ? env : "/bin:/usr/bin";
  // These come after $PATH, so its entries win.
  folders += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::string_view rest(folders);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // For "a::b" the pieces are "a", "" and "b"; the last has no colon, which empties rest and
    // ends the loop.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate(folder);
    candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

}  // namespace korvane
