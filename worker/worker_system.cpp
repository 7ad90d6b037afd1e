#include "worker/worker_system.h"

#include <cstring>

#include "platform/net/icmp_echo.h"
#include "platform/net/node_status_query.h"
#include "platform/process/process_spawn.h"
#include "platform/net/report_socket.h"
#include "platform/net/resolver.h"

namespace korvane {
namespace {

constexpr std::size_t kEchoPayload = 32;
constexpr std::int32_t kEchoTimeoutMs = 1000;

}  // namespace

ProbeResult SystemWorkerOperations::ProbeAddress(const IpAddress& address) {
  ProbeResult result;
  if (address.IsV4() && address.V4Value() == 0) return result;
  static EchoReplyBuffer record;  // 32 KB: kept off the stack, one echo at a time
  char payload[kEchoPayload];
  std::memset(payload, 'A', sizeof payload);
  // An IPv6 address ends at once without a reply: the echo serves IPv4 only for now.
  if (SendIcmpEcho(address, payload, sizeof payload, kEchoTimeoutMs, record) == EchoStatus::Success) {
    result.Reply = true;
    result.Milliseconds = record.RoundTripTime;
    result.Ttl = record.Ttl;
  }
  return result;
}

std::string SystemWorkerOperations::LookUpHostName(const IpAddress& address) { return ReverseName(address); }

std::string SystemWorkerOperations::LookUpAdapterMac(const IpAddress& address) { return QueryAdapterMac(address); }

Status SystemWorkerOperations::StartCopy(const std::string& commandLine) {
  // The running image itself, even if its file has been replaced or removed meanwhile;
  // its streams, group and descriptors as this worker's. Not waited for: SIGCHLD is
  // ignored (see main), so the kernel reaps the copy itself.
  std::string name = RunningProgramPath();
  if (name.empty()) name = "korvane-worker";
  Result<ProcessId> child = SpawnProcess(RunningImagePath, {name, commandLine});
  if (!child.ok()) return Fail("cannot start a copy of the worker: " + child.error());
  return Ok();
}

Status SystemWorkerOperations::SendReport(std::uint32_t handle, const std::string& text) {
  return SendWorkerReport(handle, text);
}

}  // namespace korvane
