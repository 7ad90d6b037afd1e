#pragma once
// Why not QSaveFile: it never flushes the folder, and cannot keep the first writer's file or replace a link itself.
// Replacing a file whole: readers see the old content or the new, never a part, and a
// crash or a full disk leaves one of the two. Plain C++ and POSIX (no Qt).
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace korvane {

struct ReplaceOptions {
  // Permission bits of the new file; by default those of the file it replaces, or
  // 0666 less the umask for a new one.
  std::optional<unsigned> mode;
  // An existing file at the path wins: ours is dropped and the call succeeds (a folder
  // or anything else there is a failure). Otherwise the file is replaced.
  bool keepExisting = false;
  // A symbolic link at the path: replace the file it leads to and keep the link. A
  // link that leads nowhere is replaced itself. Otherwise the link is replaced.
  bool followSymlink = false;
  // The temporary file is "<path>.tmp", and one left behind by a writer that was killed
  // is replaced; only for callers that hold a lock against each other. Otherwise a new
  // name "<path>.XXXXXX" is chosen each time.
  bool fixedTempName = false;
};

// The path is resolved as ResolveWritePath (safe_path.h) does: a link that another user
// planted in a shared sticky folder such as /tmp is never followed, anywhere in the path,
// and the call fails with "Will not write <path>: why".
// Writes `bytes` to a temporary file in the path's folder, sets its mode, flushes it to
// disk, closes it, renames it over the path and flushes the folder. Every step is
// checked; on failure the temporary file is removed and an existing file is left byte
// for byte as it was, with "Cannot <do what> <path>: reason". Anything but a regular
// file in the path's place (a folder, a device, a pipe) is a failure and stays.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes, const ReplaceOptions& options = {});

// What is at a path, following symbolic links.
enum class PathKind { Missing, File, Folder, Other };
// Failure ("path: reason") only when the path cannot be looked at.
Result<PathKind> KindOfPath(const std::string& path);
inline bool IsFile(const std::string& path) {
  Result<PathKind> kind = KindOfPath(path);
  return kind.ok() && *kind == PathKind::File;
}

}  // namespace korvane
