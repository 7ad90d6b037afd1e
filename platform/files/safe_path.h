#pragma once
// Where a file that the program writes for the user really goes. realpath() and a plain
// open() let a root process follow a link that another user planted in a shared folder
// such as /tmp, which the kernel's own guard (fs.protected_symlinks) does not stop for
// realpath() and which may be switched off; so every writer resolves its path here, link
// by link, under the same rule, and opens the last component without following it.
// Plain C++ and POSIX (no Qt).
#include <string>

#include "core/result.h"

namespace korvane {

// The rule of fs.protected_symlinks: a symbolic link owned by `linkOwner` inside a folder
// with the sticky bit that anyone may write, owned by `folderOwner`, is followed only
// when the follower owns the link or the folder's owner owns it.
bool MayFollowLink(unsigned linkOwner, unsigned folderMode, unsigned folderOwner, unsigned follower);

// The path made absolute, with every symbolic link in it replaced by where it leads
// (the last one too when `followLast`), "." and ".." taken away; the part from the
// first missing component on stays as written. Fails with "Will not write <path>: why"
// for a link MayFollowLink refuses (naming the link, its owner and the folder; the last
// link too when it is not followed, as it would be replaced), a loop of links, or a
// component that cannot be looked at.
Result<std::string> ResolveWritePath(const std::string& path, bool followLast = true);

// Where a file replaced whole at `path` lands (ReplaceFileAtomically following links):
// the resolved path, the last link followed only when it leads to something. A path that
// cannot be resolved safely gives itself made absolute, without "." and "..". For
// telling whether two paths name one file.
std::string ReplacedFileOf(const std::string& path);

// Opens the file at `path` (resolved as above) for appending, creating it with `mode`
// less the umask when `create`; the resolved last component is opened with O_NOFOLLOW,
// so a link put there after the check is never written through. Returns the descriptor
// (close-on-exec). A failed open reads "<failing> <path>: reason", by default
// "Cannot create" or "Cannot open".
Result<int> OpenForAppend(const std::string& path, bool create, unsigned mode = 0644,
                          const std::string& failing = {});

}  // namespace korvane
