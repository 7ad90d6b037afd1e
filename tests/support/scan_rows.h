#pragma once
// Scan rows as text, so tests compare tables and records with readable failures.
#include <string>
#include <vector>

#include "core/scan_table.h"
#include "core/worker_report.h"

namespace korvane::testing_support {

inline std::string Flat(const ScanRecord& r) {
  return r.Address + "|" + r.PingTime + "|" + r.HostName + "|" + r.MacAddress + "|" + r.Ttl;
}

inline std::vector<std::string> Flat(const ScanTable& table) {
  std::vector<std::string> rows;
  for (const auto& r : table) rows.push_back(Flat(r));
  return rows;
}

}  // namespace korvane::testing_support
