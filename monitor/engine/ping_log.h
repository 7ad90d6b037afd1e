#pragma once
// The ping log: transcript lines appended to a file of the user's choice while a session
// runs, and the summary when it stops. Lines end with CR LF and are flushed one by one,
// so a crash loses nothing already printed. The window and korvane-cli choose and
// prepare the file here; the session writes it.
#include <QFile>
#include <cstdint>
#include <memory>
#include <string>

#include "core/ping_stats.h"
#include "core/probe_settings.h"
#include "core/result.h"

namespace korvane {

// What becomes of a chosen log file that already exists.
enum class ExistingLog {
  Append,   // kept: the sessions' lines go after what it holds
  Replace,  // removed and created again, empty
};

class PingLog {
 public:
  PingLog() = default;
  PingLog(const PingLog&) = delete;
  PingLog& operator=(const PingLog&) = delete;
  ~PingLog();

  // Choosing the file --------------------------------------------------------------------

  // Whether something is at `path` (the window asks before replacing it).
  static bool FileExists(const std::string& path);
  // Makes `path` ready to be chosen: a missing file is created empty; an existing one is
  // kept or replaced as `existing` says. The failure names the path and the reason.
  static Status PrepareFile(const std::string& path, ExistingLog existing);

  // Auto-saving on, into `path` (prepared), keeping the lines `mode` lets through. A
  // session that runs meanwhile writes there from its next line on, and its closing
  // block when it stops; otherwise it takes effect at the next session start.
  void UseFile(const std::string& path, LogMode mode);
  // Another mode, same file; read at every line.
  void SetMode(LogMode mode) { mode_ = mode; }
  // Auto-saving off: a running session goes on, but nothing more is written, and no
  // closing block.
  void StopSaving();

  bool Saving() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }  // empty while auto-saving is off
  LogMode Mode() const { return mode_; }

  // Writing, by the session -------------------------------------------------------------

  // At the start of a session with auto-saving on: opens the file for appending (never
  // creating it), replacing any earlier stream.
  Status OpenStream();
  // The session's start and end, whether auto-saving is on or not: a file chosen while
  // a session runs is opened at its next write. SessionStarts opens the stream when
  // auto-saving is on, and a failure there leaves no session.
  Status SessionStarts();
  void SessionEnds() { sessionRunning_ = false; }
  bool StreamOpen() const { return stream_ != nullptr; }

  // The line of an echo (its 100-character record) with the echo's status: written when
  // auto-saving is on, a stream is open and the mode lets it pass.
  Status WriteEchoLine(const std::string& lineText, std::int32_t status);

  // When a session stops with auto-saving on: the closing block, then the stream closes.
  Status WriteClosingBlock(const PingStats& stats);
  // When the program ends during a session: the stream closes without a closing block.
  void CloseStream();

 private:
  Status Write(const std::string& line);

  std::string path_;
  LogMode mode_ = LogMode::None;
  std::unique_ptr<QFile> stream_;
  std::string streamPath_;  // the path stream_ was opened for (QFile opened from a descriptor has no name)
  bool sessionRunning_ = false;  // between SessionStarts and SessionEnds
};

}  // namespace korvane
