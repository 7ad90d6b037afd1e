#pragma once
// The scan worker's operations on this system: ICMP echo, reverse name, NetBIOS node
// status over UDP, a detached copy of itself, reports over the window's socket.
#include <string>

#include "core/worker_command.h"

namespace korvane {

inline constexpr int NodeStatusWaitMs = 1000;  // one request; the answer must come within this

// The adapter address of `address` from its NetBIOS node status, as "00-1A-2B-3C-4D-5E";
// empty when no well-formed answer comes within `waitMs`.
std::string QueryAdapterMac(const std::string& address, int waitMs = NodeStatusWaitMs);

class SystemWorkerOperations : public WorkerOperations {
 public:
  ProbeResult ProbeAddress(const std::string& address) override;
  std::string LookUpHostName(const std::string& address) override;
  std::string LookUpAdapterMac(const std::string& address) override;
  Status StartCopy(const std::string& commandLine) override;
  Status SendReport(std::uint32_t handle, const std::string& text) override;
  // The worker has no windows and so no pending events: a pause of any length ends at once.
  void Pause(int) override {}
};

}  // namespace korvane
