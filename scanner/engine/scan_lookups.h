#pragma once
// The MAC lookups that end a scan. Workers find a MAC only for hosts that answer a
// NetBIOS status query; at completion the rows still without one get theirs from the
// system's neighbour table ("ip -4 neigh show" from iproute2, run through the console
// runner, no shell), then the row of this machine's own address gets the MAC of the
// interface that holds that address, and the status line shows how long the scan took.
// QtCore only; it never opens a window.
//
// The flow, all inside StartArpLookup (the runner lets events run meanwhile):
//   StartArpLookup -> pieces of output -> ReceiveOutputs ... the empty piece (or the bound)
//     -> ApplyArpTable: fill rows, RenderGrid
//     -> StartLocalNbtLookup -> ApplyNbtOutput: own MAC, RenderGrid, the finished caption
// The caption is the last thing written to the status line, so a redraw that puts the
// completion mark "OK" there cannot wipe it. A failing or missing command gives no
// output and changes nothing; without a row for the local address (or when no
// interface holds it) the caption is not shown.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/engine/class_dos.h"
#include "core/worker_report.h"

namespace korvane {

// The bound against output that never ends. A neighbour table is read whole up to
// 32768 entries (the most rows a scan has), and a line of "ip -4 neigh show" is at most
// 256 characters (address 15, " dev " and a 15-character name, " lladdr " and a MAC,
// the flags and the state words: under 200 for a six-byte MAC). So:
// - 32768 x 256 characters = 8 MiB holds any whole table;
// - it arrives in at most 65536 pieces: 32768 full 256-byte pieces, plus at most one
//   short piece per write of the program, and ip writes whole lines or 4 KiB blocks.
// Reaching either bound ends the reading as the end of the output does.
inline constexpr std::int32_t MaxNeighbourEntries = 32768;
inline constexpr qsizetype MaxNeighbourLineLength = 256;
inline constexpr qsizetype MaxLookupOutputChars = MaxNeighbourEntries * MaxNeighbourLineLength;
inline constexpr std::int32_t MaxLookupPieces = 2 * MaxNeighbourEntries;

// The neighbour-table command, IPv4 entries only (iproute2, on every Debian system).
inline const QString NeighbourTableCommand = QStringLiteral("ip -4 neigh show");

// Runs one console command for the lookups: ClassDos in the program, fixtures in tests.
class LookupRunner {
 public:
  using PieceHandler = std::function<void(const QString& piece)>;
  virtual ~LookupRunner() = default;
  // Runs `commandLine` and returns once its output has ended or Stop was called.
  // `onPiece` gets every piece of output in order, then one empty piece after the end
  // (not after a stop). A command that cannot be started delivers nothing.
  virtual void ExecuteCommand(const QString& commandLine, const PieceHandler& onPiece) = 0;
  // No piece after the current one; the running ExecuteCommand returns at its next step.
  virtual void Stop() = 0;
};

// The console runner: a ClassDos with a stop flag of its own, so that cutting a lookup
// off never stops (or clears the stop of) the command panel's run. Failures ("File or
// command not found", ...) are not shown: the lookups ignore them.
class ClassDosLookupRunner : public LookupRunner {
 public:
  explicit ClassDosLookupRunner(ClassDos::ProgramFinder findProgram = nullptr);
  void ExecuteCommand(const QString& commandLine, const PieceHandler& onPiece) override;
  void Stop() override { stop_ = true; }

 private:
  bool stop_ = false;  // before dos_, which holds a reference to it
  ClassDos dos_;
};

using LookupRunnerFactory = std::function<std::unique_ptr<LookupRunner>()>;

// The MAC of the interface that holds a local address: nullopt when no interface holds
// it (nothing is known: no change, no caption); empty text when the interface has no
// MAC (loopback, tunnels); else "AA-BB-CC-DD-EE-FF".
using LocalMacSource = std::function<std::optional<std::string>(const std::string& address)>;

// The system's answer: getifaddrs for the interface and its link-layer address.
std::optional<std::string> SystemLocalMac(const std::string& address);

// What the lookups tell their scanner.
struct ScanLookupHooks {
  // Text2: the finished caption.
  std::function<void(const std::string& text)> ShowStatusText;
  // Redraws the grid from the table (RenderGrid): after the neighbour table was applied,
  // and again after the local MAC.
  std::function<void()> RenderGrid;
  // Optional: true once a newer scan has started (the window enables Start during the
  // lookups). The lookups then stop and change neither its rows nor its status line.
  std::function<bool()> Superseded;
};

// Where the lookups get what they read. Every member left empty takes the system's.
struct ScanLookupConfig {
  LookupRunnerFactory NewRunner;                  // default: ClassDosLookupRunner
  LocalMacSource LocalMac;                        // default: SystemLocalMac
  std::function<std::string()> LocalHostAddress;  // default: LocalIPv4Address()
  std::function<std::int32_t()> SecondOfDay;      // default: local time of day, seconds
  QString NeighbourCommand = NeighbourTableCommand;
};

class ScanLookups : public QObject {
  Q_OBJECT
 public:
  // `table` is the live ScanTable; it must outlive this object. Rows are matched by
  // their Address, so a table that changes between lookups is read as it is then.
  ScanLookups(ScanTable& table, ScanLookupHooks hooks, ScanLookupConfig config = {},
              QObject* parent = nullptr);
  ~ScanLookups() override;

  // Runs the whole flow and returns when it is done (events run meanwhile).
  // `scanStartSecond` is the time of day, in seconds, at which the scan started.
  void StartArpLookup(std::int32_t scanStartSecond);

 private:
  // The steps, in the order the flow calls them.
  void ReceiveOutputs(const QString& piece);
  void ApplyArpTable();
  void StartLocalNbtLookup();
  void ApplyNbtOutput(const std::optional<std::string>& localMac);
  // Stops the current runner and makes sure its pieces no longer arrive here.
  void DetachRunner();
  bool IsSuperseded() const { return hooks_.Superseded && hooks_.Superseded(); }

  ScanTable& table_;
  ScanLookupHooks hooks_;
  ScanLookupConfig config_;
  std::shared_ptr<LookupRunner> objDOS_;  // the running lookup's runner
  std::uint64_t runToken_ = 0;            // pieces of an older runner carry an older token
  QString lookupOutput_;
  std::int32_t lookupEvents_ = 0;
  int lookupPhase_ = 0;
  std::int32_t lookupRow_ = -1;
  std::int32_t scanStartSecond_ = 0;
};

}  // namespace korvane
