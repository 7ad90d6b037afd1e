/*
 * Parses the worker's eight-field command line into a WorkerCommand and runs the worker's flow
 * over its three slots through WorkerOperations. ParseWorkerCommand keeps each slot's address and
 * row as given and reads each address once. RunWorker then pauses, probes each slot, and on a
 * reply first hands the remaining slots to a copy whose command line CopyCommandLine builds, then
 * does the lookups and sends that slot's report. A worker stops after a hand-off, before an unused
 * slot, or after the last slot.
 */
#include "core/worker_command.h"

#include <charconv>
#include <system_error>
#include <vector>

#include "core/address_rules.h"
#include "core/ip_address.h"
#include "core/worker_report.h"

namespace korvane {

int PauseValue(std::string_view field) {
  constexpr int kMax = 2147483646;  // so that value + 1 passes still fits
  std::uint64_t value = 0;
  // The digits at the start; on overflow from_chars still reads past all of them.
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 10);
  if (error == std::errc::invalid_argument) return 0;
  // Both a digit run too long for 64 bits and a value above kMax that still fits give kMax, so the
  // + 1 in ParseWorkerCommand cannot overflow int.
  if (error == std::errc::result_out_of_range || value > static_cast<std::uint64_t>(kMax)) return kMax;
  return static_cast<int>(value);
}

Result<WorkerCommand> ParseWorkerCommand(std::string_view text) {
  const std::vector<std::string_view> fields = SplitCommas(text);
  if (fields.size() < static_cast<std::size_t>(WorkerFieldCount)) {
    return Fail("the command line has " + std::to_string(fields.size()) +
                " comma-separated fields; the worker needs 8 "
                "(handle,address,row,address,row,address,row,pause)");
  }
  WorkerCommand command;
  command.HandleText = std::string(fields[0]);
  const std::optional<std::uint64_t> handle =
      fields[0].size() <= 10 ? ParseDecimal(fields[0], 2147483647u) : std::nullopt;
  if (!handle || *handle == 0) {
    return Fail("the window handle '" + command.HandleText + "' is not a positive 32-bit decimal number");
  }
  command.Handle = static_cast<std::uint32_t>(*handle);
  // Slot k takes fields 1 + 2k and 2 + 2k: slot 2 takes fields 5 and 6.
  for (int k = 0; k < WorkerSlotCount; ++k) {
    command.Slots[k].Address = std::string(fields[1 + 2 * k]);
    command.Slots[k].Row = std::string(fields[2 + 2 * k]);
    command.Targets[k] = TargetAddressOfEitherFamily(fields[1 + 2 * k]);
  }
  // "A(7)" gives one pass, "350" gives 351.
  command.PausePasses = PauseValue(fields[7]) + 1;
  return command;
}

std::string CopyCommandLine(const WorkerCommand& command, int slot) {
  std::string line = command.HandleText;
  int written = 0;
  // For slot 0 of h,a,r0,b,r1,c,r2: "h,b,r1,c,r2,,,A(7)", eight fields again; for slot 1:
  // "h,c,r2,,,,,A(7)".
  for (int k = slot + 1; k < WorkerSlotCount; ++k, ++written)
    line += ',' + command.Slots[k].Address + ',' + command.Slots[k].Row;
  for (; written < WorkerSlotCount; ++written) line += ",,";
  return line + ",A(7)";
}

Status RunWorker(const WorkerCommand& command, WorkerOperations& ops) {
  // The window program's start-up message passes (once, then eleven times) and the first
  // pause belong here; they are the ops' pauses.
  ops.Pause(1);
  ops.Pause(11);
  ops.Pause(command.PausePasses);

  for (int k = 0; k < WorkerSlotCount; ++k) {
    const WorkerSlot& slot = command.Slots[k];
    const std::optional<IpAddress>& target = command.Targets[k];
    const bool nextUsed = k + 1 < WorkerSlotCount && !command.Slots[k + 1].Address.empty();
    ProbeResult probe;
    if (target) {
      probe = ops.ProbeAddress(*target);
      // The second echo goes out only when the first got no reply; a slot with no readable address
      // keeps the default ProbeResult and is reported dead.
      if (!probe.Reply) probe = ops.ProbeAddress(*target);
    }

    bool handedOff = false;
    std::string report;
    if (probe.Reply) {
      handedOff = true;
      // The rest is probed by a copy while this worker waits for its lookups.
      if (nextUsed) {
        // The copy starts before the lookups, so the rest proceeds while this process waits; if it
        // cannot start, this slot's report is never sent.
        if (Status copied = ops.StartCopy(CopyCommandLine(command, k)); !copied.ok()) return copied;
      }
      const std::string host = ops.LookUpHostName(*target);
      const std::string mac = host.empty() ? std::string() : ops.LookUpAdapterMac(*target);
      report = BuildReplyReport(slot.Row, probe.Milliseconds, probe.Ttl, host, mac);
    } else {
      report = BuildDeadReport(slot.Row);
    }
    // Only the host name is cut to fit, so a long row, in a reply or a dead report, can still
    // exceed the limit.
    if (report.size() > MaxReportText) {
      return Fail("the report for row '" + slot.Row.substr(0, 40) + "...' is longer than " +
                  std::to_string(MaxReportText) + " characters and cannot be sent");
    }
    if (Status sent = ops.SendReport(command.Handle, report); !sent.ok()) return sent;

    if (k == WorkerSlotCount - 1) break;
    ops.Pause(command.PausePasses);
    // A dead slot goes on to the next used slot; after a reply the copy owns the rest.
    if (handedOff || !nextUsed) break;
  }
  return Ok();
}

}  // namespace korvane
