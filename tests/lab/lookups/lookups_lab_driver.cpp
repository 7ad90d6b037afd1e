// Runs the end-of-scan MAC lookups with everything the system's own (the kernel's
// neighbour table, getifaddrs, the local address) over a table of the addresses given,
// and prints the result:
//   one line "ADDRESS,MAC" per row, then "status:TEXT" for each status text and
//   "grid" for each redraw, in the order they came.
// A row given as ADDRESS=MAC starts with that MAC (as a worker would have found it).
#include <QCoreApplication>
#include <QTime>
#include <cstdio>
#include <string>

#include "core/mac_lookup.h"
#include "scanner/engine/scan_lookups.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  korvane::ScanTable table;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    korvane::ScanRecord row;
    row.Address = arg.substr(0, eq);
    if (eq != std::string::npos) row.MacAddress = arg.substr(eq + 1);
    table.push_back(row);
  }
  table.emplace_back();
  std::string events;
  korvane::ScanLookupHooks hooks;
  hooks.Done = [&](std::int32_t seconds) { events += "status:" + korvane::ScanFinishedCaption(seconds) + "\n"; };
  hooks.RowsChanged = [&] { events += "grid\n"; };
  korvane::ScanLookups lookups(table, hooks);
  lookups.StartArpLookup(QTime::currentTime().msecsSinceStartOfDay() / 1000);  // the scan starts now
  for (std::size_t i = 0; i + 1 < table.size(); ++i)
    std::printf("%s,%s\n", table[i].Address.c_str(), table[i].MacAddress.c_str());
  std::fputs(events.c_str(), stdout);
  return 0;
}
