#pragma once
// The scan worker's operations on this system: ICMP echo, reverse name, NetBIOS node
// status over UDP, a detached copy of itself, reports over the window's socket.
#include <string>

#include "core/worker_command.h"

namespace korvane {

class SystemWorkerOperations : public WorkerOperations {
 public:
  // 0.0.0.0 is sent nothing; IPv6 addresses are not served yet (no reply, empty text).
  ProbeResult ProbeAddress(const IpAddress& address) override;
  std::string LookUpHostName(const IpAddress& address) override;
  std::string LookUpAdapterMac(const IpAddress& address) override;
  Status StartCopy(const std::string& commandLine) override;
  Status SendReport(std::uint32_t handle, const std::string& text) override;
  // The worker has no windows and so no pending events: a pause of any length ends at once.
  void Pause(int) override {}
};

}  // namespace korvane
