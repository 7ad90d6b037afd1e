#pragma once
// The ping log: transcript lines appended to a file of the user's choice while a session
// runs, and the summary when it stops. Lines end with CR LF and are flushed one by one,
// so a crash loses nothing already printed.
#include <cstdio>
#include <string>

#include "core/ping_stats.h"
#include "core/probe_settings.h"

namespace korvane {

class PingLog {
 public:
  PingLog() = default;
  PingLog(const PingLog&) = delete;
  PingLog& operator=(const PingLog&) = delete;
  ~PingLog();

  std::string PingLogPath;      // the chosen file; empty while auto-saving is off
  LogMode Mode = LogMode::None;  // read at every line

  // Makes `path` an empty file, removing an existing one first when `replaceExisting`.
  // Returns a description of the failure, empty on success.
  static std::string CreateEmpty(const std::string& path, bool replaceExisting);

  // At the start of a session: opens PingLogPath for appending (without creating it),
  // replacing any earlier stream. Throws std::runtime_error when it cannot.
  void OpenStream();
  bool StreamOpen() const { return stream_ != nullptr; }

  // A transcript line (the 100-character record); written when auto-saving is on, a
  // stream is open and the mode lets it pass. Failures are ignored.
  void WriteLogLine(const std::string& lineText);

  // When a session stops with auto-saving on: the closing block, then the stream closes.
  void WriteClosingBlock(const PingStats& stats);

 private:
  void Write(const std::string& line);
  std::FILE* stream_ = nullptr;
};

}  // namespace korvane
