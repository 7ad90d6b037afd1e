#pragma once
// Where worker reports travel: one Unix-domain datagram socket per receiving window, at
//   $XDG_RUNTIME_DIR/korvane/report-<handle>   when XDG_RUNTIME_DIR is an absolute path
//   /tmp/korvane-<uid>/report-<handle>         otherwise
// in a directory of mode 0700 that belongs to the user. Plain POSIX, so the scan worker
// (which has no Qt) and the windows share it.
#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The report directory for this user, from the environment (not created).
std::string ReportDirectory();

// Path of the socket of window `handle` inside `directory`.
std::string ReportSocketPath(const std::string& directory, std::uint32_t handle);

// The receiver's check: creates `directory` (mode 0700) when missing; refuses it when it
// is not a real directory, belongs to another user, or can be written by group or
// others; takes away any remaining group and other bits of the user's own directory.
bool PrepareReportDirectory(const std::string& directory, std::string* error = nullptr);

// The sender's check, without creating anything: `directory` is a real directory of
// this user that neither group nor others can write.
bool CheckReportDirectory(const std::string& directory, std::string* error = nullptr);

// Binds a non-blocking datagram socket at `path`. A socket file left behind by a receiver
// that is gone is replaced; one that a live receiver holds is not (fails with
// EADDRINUSE's text). Returns the descriptor, or -1 with *error (and errno set).
int BindReportSocket(const std::string& path, std::string* error = nullptr);

// Sends one datagram to the socket at `path` with a blocking send: a full receive queue
// makes the sender wait. A missing or closed receiver is a failure.
bool SendReportDatagram(const std::string& path, const std::vector<std::uint8_t>& datagram,
                        std::string* error = nullptr);

// The worker's send: checks the report directory, builds the report for `text` and
// sends it to window `handle`. Fails for a text over 254 characters.
bool SendWorkerReport(std::uint32_t handle, const std::string& text, std::string* error = nullptr);

}  // namespace korvane
