/*
 * Resolves a path for writing one component at a time. Names wait in a queue, the part resolved so
 * far holds no links, and each link's target is pushed to the front of the queue once
 * MayFollowLink allows it for the link's folder. ReplacedFileOf and OpenForAppend both start from
 * ResolveWritePath. OpenForAppend then opens the result with O_NOFOLLOW, so a link swapped in
 * between the check and the open fails instead of being written through.
 */
#include "platform/files/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

// The kernel gives up after 40 links in one lookup; so do we.
constexpr int kMaxLinks = 40;

// Empty pieces are dropped, so doubled, leading and trailing slashes vanish; with parts [c],
// "a//b/" gives [a, b, c].
void PushFront(std::deque<std::string>& parts, const std::string& path) {
  std::vector<std::string> split;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > start) split.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  parts.insert(parts.begin(), split.begin(), split.end());
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  for (int tries = 0; tries < 8; ++tries) {
    // On ERANGE the buffer doubles, for up to eight tries starting from 4096 bytes; any other
    // failure gives an empty string, with errno as getcwd left it.
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

Result<std::string> ReadLink(const std::string& link) {
  std::vector<char> buffer(256);
  for (int tries = 0; tries < 8; ++tries) {
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n < 0) return SystemFailure(link, errno);
    // readlink adds no terminator and silently cuts a long target, so only a result shorter than
    // the buffer is known to be whole; otherwise the buffer grows fourfold.
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 4);
  }
  return SystemFailure(link, ENAMETOOLONG);
}

}  // namespace

bool MayFollowLink(unsigned linkOwner, unsigned folderMode, unsigned folderOwner, unsigned follower) {
  // Only a sticky, world-writable folder limits links: in /tmp owned by root, a link of uid 1000
  // is refused to root but followed by uid 1000.
  const bool shared = (folderMode & S_ISVTX) && (folderMode & S_IWOTH);
  return !shared || linkOwner == follower || linkOwner == folderOwner;
}

Result<std::string> ResolveWritePath(const std::string& path, bool followLast) {
  const std::string refused = "Will not write " + path;
  if (path.empty()) return Fail(refused + ": the path is empty");
  std::deque<std::string> todo;
  PushFront(todo, path);
  if (path.front() != '/') {
    const std::string here = CurrentFolder();
    if (here.empty()) return SystemFailure(refused + ": cannot tell the current folder", errno);
    PushFront(todo, here);
  }
  std::string done;  // resolved so far, no links in it; empty is "/"
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.front();
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // Because done holds no links, ".." can be taken from its text: "/a/b" becomes "/a", "/a"
      // becomes the empty root, and ".." leaves the root as it is.
      done.erase(done.empty() ? 0 : done.rfind('/'));
      continue;
    }
    const std::string next = done + "/" + name;
    struct stat st {};
    // Once a component is missing, nothing after it can exist yet, so the rest is appended without
    // being looked at.
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) return SystemFailure(refused + ": cannot look at " + next, errno);
      done = next;  // nothing here yet: the rest stays as written
      for (const std::string& rest : todo) done += "/" + rest;
      return done;
    }
    if (!S_ISLNK(st.st_mode)) {
      done = next;
      continue;
    }
    const std::string folder = done.empty() ? "/" : done;
    struct stat dir {};
    if (::lstat(folder.c_str(), &dir) != 0) return SystemFailure(refused + ": cannot look at " + folder, errno);
    // Also a last link that is to be replaced rather than followed: root may replace
    // another user's entry in a sticky folder, which nobody else may.
    if (!MayFollowLink(st.st_uid, dir.st_mode, dir.st_uid, ::geteuid()))
      return Fail(refused + ": " + next + " is a symbolic link of another user (uid " + std::to_string(st.st_uid) +
                  ") in " + folder + ", a shared folder anyone may write; only links of this user or of the "
                  "folder's owner are used there");
    if (todo.empty() && !followLast) {
      done = next;
      continue;
    }
    // The count spans the whole path, so a loop of links ends on the 41st link followed.
    if (++links > kMaxLinks) return Fail(refused + ": too many symbolic links (" + next + ")");
    Result<std::string> target = ReadLink(next);
    if (!target.ok()) return Fail(refused + ": cannot read the link " + target.error());
    if (target->empty()) return Fail(refused + ": the link " + next + " is empty");
    // An absolute target restarts from the root; a relative one is read from the folder that holds
    // the link, which done still names.
    if (target->front() == '/') done.clear();
    PushFront(todo, *target);
  }
  return done.empty() ? std::string("/") : done;
}

std::string ReplacedFileOf(const std::string& path) {
  Result<std::string> followed = ResolveWritePath(path, true);
  struct stat st {};
  // The followed path is taken when something is there, or when looking fails for a reason other
  // than absence; a dangling last link falls through to the link itself.
  if (followed.ok() && (::lstat(followed->c_str(), &st) == 0 || errno != ENOENT)) return *followed;
  if (Result<std::string> link = ResolveWritePath(path, false); link.ok()) return *link;
  // Refused: only the text is made absolute and clean.
  std::deque<std::string> parts;
  PushFront(parts, path);
  if (path.empty() || path.front() != '/') PushFront(parts, CurrentFolder());
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (const std::string& part : kept) out += "/" + part;
  return out.empty() ? std::string("/") : out;
}

Result<int> OpenForAppend(const std::string& path, bool create, unsigned mode, const std::string& failing) {
  Result<std::string> real = ResolveWritePath(path, true);
  if (!real.ok()) return Fail(real.error());
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | (create ? O_CREAT : 0);
  int fd;
  do {
    fd = ::open(real->c_str(), flags, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP from O_NOFOLLOW: a link took the file's place after the check.
    if (errno == ELOOP) return Fail("Will not write " + path + ": " + *real + " became a symbolic link");
    // Kept before the message strings are built, since building them may change errno.
    const int error = errno;
    const std::string doing = !failing.empty() ? failing : create ? "Cannot create" : "Cannot open";
    return SystemFailure(doing + " " + path, error);
  }
  return fd;
}

}  // namespace korvane
