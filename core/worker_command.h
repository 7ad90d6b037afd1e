#pragma once
// The scan worker's command line and its main flow, apart from the network and the
// process start (which the worker program supplies through WorkerOperations).
//
// Command line: one text of eight comma-separated fields
//   0 handle of the receiving window (positive 32-bit decimal)
//   1,2 first address and its row     3,4 second address and row (or empty)
//   5,6 third address and row (or empty)
//   7 pause count: decimal, or "A(7)" in the command line a worker builds for its copy
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ip_address.h"
#include "core/result.h"

namespace korvane {

inline constexpr int WorkerSlotCount = 3;
// Each worker process ends itself (the system's alarm) this long after it started,
// whatever it waits for: a name lookup can take long.
inline constexpr int WorkerProcessLifeSeconds = 20;
// A worker and the copies it starts have all ended this long after the worker started:
// a copy starts after at most two slots' echoes (1 s each), so a chain lives at most
// about 4 s plus one process life. A scan takes a row not answered by then as lost.
inline constexpr int WorkerLifeSeconds = 30;
inline constexpr int WorkerFieldCount = 8;

struct WorkerSlot {
  std::string Address;  // the address as given, passed on to a copy unchanged; empty: the slot is unused
  std::string Row;      // row index as given, sent back unchanged as the report's first field
};

struct WorkerCommand {
  std::string HandleText;                           // field 0 as given; passed on to a copy unchanged
  std::uint32_t Handle = 0;                         // its value, 1..2147483647
  std::array<WorkerSlot, WorkerSlotCount> Slots{};  // fields 1..6
  // Each slot's address read once (TargetAddressOfEitherFamily); none when it is no
  // address, which is probed not at all and reported dead.
  std::array<std::optional<IpAddress>, WorkerSlotCount> Targets{};
  int PausePasses = 1;                              // passes of a pause (field 7's value + 1)
};

// Value of a pause field: the decimal digits at its start, 0 when it does not start with
// a digit ("A(7)" -> 0, "350" -> 350, "12x" -> 12). Saturates at 2147483646.
int PauseValue(std::string_view field);

// Reads the command line. nullopt (and *error says why) for fewer than eight fields or a
// handle that is not a positive 32-bit decimal number. Fields past the eighth are ignored.
Result<WorkerCommand> ParseWorkerCommand(std::string_view text);

// Command line of the copy that takes over the slots after `slot` (0-based, 0 or 1): the
// handle, those slots moved to the front, empty fields up to field 6, and "A(7)".
std::string CopyCommandLine(const WorkerCommand& command, int slot);

// Outcome of one address's echoes.
struct ProbeResult {
  bool Reply = false;          // true when an echo reply came
  std::uint32_t Milliseconds = 0;  // round-trip time of the reply, whole ms
  std::uint32_t Ttl = 0;       // time-to-live of the reply
};

// What the main flow needs from the system. Every call either works or, for the ones
// that return a Status, fails with a description; probes and lookups cannot fail, they
// give no reply or empty text (so does an address the system cannot serve).
class WorkerOperations {
 public:
  virtual ~WorkerOperations() = default;
  virtual ProbeResult ProbeAddress(const IpAddress& address) = 0;
  virtual std::string LookUpHostName(const IpAddress& address) = 0;
  virtual std::string LookUpAdapterMac(const IpAddress& address) = 0;
  // Starts a copy of the worker with `commandLine`, detached.
  virtual Status StartCopy(const std::string& commandLine) = 0;
  // Sends one report text to the window `handle`.
  virtual Status SendReport(std::uint32_t handle, const std::string& text) = 0;
  // A pause of `passes` passes of handling pending events.
  virtual void Pause(int passes) = 0;
};

// The worker's main flow for an already parsed command line: for each used slot in
// turn, up to two echoes (none for an address that is none), the hand-off to a copy when
// a reply comes (before any lookup), the lookups and one report. Fails at the first failure; reports sent before it stay
// sent.
Status RunWorker(const WorkerCommand& command, WorkerOperations& ops);

}  // namespace korvane
