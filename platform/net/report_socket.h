#pragma once
// Where worker reports travel: one Unix-domain datagram socket per receiving window, at
//   $XDG_RUNTIME_DIR/korvane/report-<handle>   when XDG_RUNTIME_DIR is an absolute path
//   /tmp/korvane-<uid>/report-<handle>         otherwise
// in a directory of mode 0700 that belongs to the user. Plain POSIX, so the scan worker
// (which has no Qt) and the windows share it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace korvane {

// The report directory for this user, from the environment (not created).
std::string ReportDirectory();

// Path of the socket of window `handle` inside `directory`.
std::string ReportSocketPath(const std::string& directory, std::uint32_t handle);

// The receiver's check: creates `directory` (mode 0700) when missing; refuses it when it
// is not a real directory, belongs to another user, or can be written by group or
// others; takes away any remaining group and other bits of the user's own directory.
Status PrepareReportDirectory(const std::string& directory);

// The sender's check, without creating anything: `directory` is a real directory of
// this user that neither group nor others can write.
Status CheckReportDirectory(const std::string& directory);

// Binds a non-blocking datagram socket at `path` and returns its descriptor. A socket
// file left behind by a receiver that is gone is replaced; one that a live receiver
// holds is not (fails with EADDRINUSE's text, and errno set to it).
Result<int> BindReportSocket(const std::string& path);

// Sends one datagram to the socket at `path` with a blocking send: a full receive queue
// makes the sender wait. A missing or closed receiver is a failure.
Status SendReportDatagram(const std::string& path, const std::vector<std::uint8_t>& datagram);

// The worker's send: checks the report directory, builds the report for `text` and
// sends it to window `handle`. Fails for a text over 254 characters.
Status SendWorkerReport(std::uint32_t handle, const std::string& text);

// The receiving end of one window: its handle, socket file and bound descriptor.
struct ReportEndpoint {
  std::uint32_t handle = 0;
  std::string path;
  int fd = -1;
};

// Prepares the report directory and binds the socket of `handle` (1 to 2147483647);
// fails when a live receiver holds it.
Result<ReportEndpoint> OpenReportEndpoint(std::uint32_t handle);
// The same for a handle chosen for this process (from its process id and a count of its
// endpoints, so it is unique among running instances); taken handles are skipped.
Result<ReportEndpoint> OpenReportEndpoint();
// Removes the socket files "report-*" of this user in `directory` that no live receiver
// holds (connecting is refused): left behind by a receiver that was killed. Returns how
// many. OpenReportEndpoint() does this once per process.
int RemoveStaleReportSockets(const std::string& directory);
// Closes the socket and removes its file; the endpoint is empty afterwards.
void CloseReportEndpoint(ReportEndpoint& endpoint);

// One waiting datagram into `buffer` (a longer one is cut to `size` by the kernel), its
// length; nullopt when none is waiting (or the socket failed). Never blocks.
std::optional<std::size_t> ReceiveReportDatagram(int fd, std::uint8_t* buffer, std::size_t size);

}  // namespace korvane
