#pragma once
// The saved address list file: loaders and writers. QtCore only (for the yield pauses);
// never opens a window; the lock and the file replacement are platform/'s. Failures come
// back as text, never as exceptions; the window shows them in a message box with " ()"
// appended.
//
// Every writer reads the file, applies its change and replaces the file while it holds
// an exclusive lock (flock on "MiravoIPsList.txt.lock" next to the list), so several
// running instances never drop each other's entries. The new content goes to a temporary
// file in the same folder that is flushed to disk and renamed over the list, so a crash
// or a full disk leaves either the old or the new list, never a missing or cut one.
// Loaders need no lock: a rename is seen whole. A list file that is a symbolic link or
// belongs to another user is read but never written: writers fail saying so.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace korvane {

class FileLock;

// What ReadListLines found.
struct ListFileLines {
  std::vector<std::string> lines;  // trimmed non-empty lines of both kinds as text, file order
  std::map<std::string, std::string> fileBytes;  // the file's bytes of lines read as Windows-1252
  bool read = false;               // at least one line was found
  Status outcome;                  // failed only when the file exists but cannot be read
};

// The outcome of a loader or writer.
struct ListResult {
  // The entries the window shows, sorted: single targets (main window) or group entries
  // (scanner). After a writer, the file as it is now (also when the writer did nothing
  // or failed); empty when the file cannot be read.
  std::vector<std::string> entries;
  Status outcome;        // what went wrong, if anything
  bool changed = false;  // a writer replaced the file
};

struct ListStoreOptions {
  // Events are let run this many times before a writer takes the lock and, for the add
  // writers, after it has released it; never while it holds it. SaveNewTarget does not
  // pause. 0 for none.
  int pauseCount = 20001;
  // A writer that cannot get the lock within this time gives up with an error.
  std::chrono::milliseconds lockTimeout{10000};
};

class AddressListStore {
 public:
  // dataFolder as GetDataFolder returns it. Empty (no data folder could be had, which the
  // user was told once): no list file; the lists are empty and edits keep nothing.
  explicit AddressListStore(std::string dataFolder, ListStoreOptions options = {});

  const std::string& FilePath() const { return path_; }
  const std::string& LockPath() const { return lockPath_; }

  // The file's trimmed non-empty lines; a missing file is no error.
  ListFileLines ReadListLines() const;

  // The single targets (for List1 and List2 of the main window), sorted.
  ListResult LoadTargetList() const;
  // The group entries (List1 of the scanner), sorted.
  ListResult LoadGroupList() const;

  // Add target (dialog of the main window): the entry first, then the file's lines.
  // Nothing happens when it is empty or a listed target equals it ignoring case.
  ListResult AddTarget(std::string_view newEntry);
  // Drops every line exactly equal to the entry; returns the reloaded targets.
  ListResult DeleteTarget(std::string_view entry);
  // Start of a ping: the listed targets in list order, the group lines, then the target
  // exactly as typed. Nothing happens when the text is empty (or spaces only) or equals a
  // listed target exactly.
  ListResult SaveNewTarget(std::string_view typedTarget);
  // Add group (dialog or scan start): "=" and the entry first, then the file's lines.
  // Nothing happens when it is empty or a listed group equals it ignoring case.
  ListResult SaveNewGroup(std::string_view newEntry);
  // Drops every group line of that entry; returns the groups.
  ListResult DeleteGroup(std::string_view entry);

  // Replaces the file with these lines and the end line, under the lock.
  Status RewriteListFile(const std::vector<std::string>& lines);

 private:
  enum class Shown { Targets, Groups };
  // Given the file's lines, the lines to write, or nullopt for "nothing to do"; a
  // failure ends the writer without writing.
  using Lines = std::optional<std::vector<std::string>>;
  using Edit = std::function<Result<Lines>(const std::vector<std::string>& fileLines)>;

  struct Pauses {
    bool before, after;
  };
  ListResult Write(Shown shown, Pauses pauses, const Edit& edit);
  ListResult Load(Shown shown) const;
  Status RewriteLocked(const std::vector<std::string>& lines,
                       const std::map<std::string, std::string>& fileBytes = {});
  Status TakeLock(FileLock& lock);
  void Pause() const;

  std::string path_;
  std::string lockPath_;
  ListStoreOptions options_;
  bool waiting_ = false;  // a writer waits for the lock, letting events run
};

}  // namespace korvane
