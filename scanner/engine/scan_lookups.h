#pragma once
// The MAC lookups that end a scan. Workers find a MAC only for hosts that answer a
// NetBIOS status query; at completion the rows still without one get theirs from the
// kernel's neighbour table (read over rtnetlink, platform/net/neighbour_table.h), then
// the row of this machine's own address gets the MAC of the interface that holds that
// address, and the run learns how long the scan took. QtCore only; it never opens a
// window.
//
// The flow, all inside StartArpLookup:
//   StartArpLookup: read the table -> ApplyArpTable: fill rows, RowsChanged
//     -> StartLocalNbtLookup -> ApplyNbtOutput: own MAC, RowsChanged, Done
// Done comes last, so a window that redraws on RowsChanged cannot wipe what it shows
// for Done. A table that cannot be read changes nothing; without a row for the local
// address (or when no interface holds it) Done is not called.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/scan_table.h"
#include "core/worker_report.h"
#include "platform/net/neighbour_table.h"

namespace korvane {

// The kernel's neighbour table as the lookups read it; only IPv4 entries are used.
// A failure changes nothing.
using NeighbourTableSource = std::function<Result<std::vector<Neighbour>>()>;

// The system's: the IPv4 entries of the kernel's table (ReadNeighbourTable).
Result<std::vector<Neighbour>> SystemNeighbourTable();

// The MAC of the interface that holds a local address: nullopt when no interface holds
// it (nothing is known: no change, no caption); empty text when the interface has no
// MAC (loopback, tunnels); else "AA-BB-CC-DD-EE-FF".
using LocalMacSource = std::function<std::optional<std::string>(const std::string& address)>;

// The system's answer: getifaddrs for the interface and its link-layer address.
std::optional<std::string> SystemLocalMac(const std::string& address);

// What the lookups tell their scan run.
struct ScanLookupHooks {
  // Rows of the table got their MAC: after the neighbour table was applied, and again
  // after the local MAC.
  std::function<void()> RowsChanged;
  // The lookups are done; the scan took this many seconds from its start. Not called
  // without a row for the local address (or when no interface holds it).
  std::function<void(std::int32_t elapsedSeconds)> Done;
  // Optional: true once a newer scan has started (Start works again during the
  // lookups). The lookups then stop and change neither its rows nor tell it anything.
  std::function<bool()> Superseded;
};

// Where the lookups get what they read. Every member left empty takes the system's.
struct ScanLookupConfig {
  NeighbourTableSource ReadNeighbours;            // default: SystemNeighbourTable
  LocalMacSource LocalMac;                        // default: SystemLocalMac
  std::function<std::string()> LocalHostAddress;  // default: LocalIPv4Address()
  std::function<std::int32_t()> SecondOfDay;      // default: local time of day, seconds
};

class ScanLookups : public QObject {
  Q_OBJECT
 public:
  // `table` is the live ScanTable; it must outlive this object. Rows are matched by
  // their Address, so a table that changes between lookups is read as it is then.
  ScanLookups(ScanTable& table, ScanLookupHooks hooks, ScanLookupConfig config = {},
              QObject* parent = nullptr);
  ~ScanLookups() override;

  // Runs the whole flow and returns when it is done (the hooks may let events run).
  // `scanStartSecond` is the time of day, in seconds, at which the scan started.
  void StartArpLookup(std::int32_t scanStartSecond);

 private:
  // The steps, in the order the flow calls them.
  void ApplyArpTable(const std::vector<Neighbour>& neighbours);
  void StartLocalNbtLookup();
  void ApplyNbtOutput(const std::optional<std::string>& localMac);
  // RowsChanged, if set; the caller checks afterwards that this object is still there.
  void Redraw();
  bool IsSuperseded() const { return hooks_.Superseded && hooks_.Superseded(); }

  ScanTable& table_;
  ScanLookupHooks hooks_;
  ScanLookupConfig config_;
  std::uint64_t runToken_ = 0;  // a run started later (from within a hook) ends an earlier one
  std::int32_t lookupRow_ = -1;
  std::int32_t scanStartSecond_ = 0;
};

}  // namespace korvane
