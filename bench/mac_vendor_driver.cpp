// Times the MAC vendor table on the registries of a folder: the load, the memory it
// holds, and a lookup (median of batches over addresses spread over known blocks). The
// memory: what the loaded table holds (VmRSS after the load less before it) and the
// peak while loading (the kernel's VmHWM, set back to VmRSS just before, less VmRSS).
//
//   mac-vendor-driver FOLDER
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/proc_status.h"
#include "core/mac_vendor.h"
#include "platform/files/mac_vendors.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mac-vendor-driver FOLDER\n");
    return 2;
  }
  using Clock = std::chrono::steady_clock;
  const long before = StatusKib("VmRSS");
  if (!ResetPeakKib()) {
    std::fprintf(stderr, "mac-vendor-driver: cannot reset VmHWM (/proc/self/clear_refs)\n");
    return 1;
  }
  const auto t0 = Clock::now();
  const korvane::MacVendorTable table = korvane::LoadMacVendors(argv[1]);
  const double loadMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  const long peak = StatusKib("VmHWM"), held = StatusKib("VmRSS");
  std::printf("assignments: %zu, load: %.1f ms\n", table.Size(), loadMs);
  std::printf("memory: the table holds %.1f MB (VmRSS growth), the load peaked at +%.1f MB (VmHWM)\n",
              (held - before) / 1024.0, (peak - before) / 1024.0);
  if (table.Size() == 0) return 1;

  // Addresses: random globally administered MACs (some in known blocks, most not), as
  // text, the form the scan rows hold.
  std::mt19937_64 random(42);
  std::vector<std::string> macs;
  for (int i = 0; i < 4096; ++i) {
    const std::uint64_t v = random() & 0xFCFFFFFFFFFFull;  // local and group bits clear
    char text[18];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", unsigned(v >> 40) & 255, unsigned(v >> 32) & 255,
                  unsigned(v >> 24) & 255, unsigned(v >> 16) & 255, unsigned(v >> 8) & 255, unsigned(v) & 255);
    macs.push_back(text);
  }
  std::size_t found = 0;
  std::vector<double> perLookupNs;
  for (int batch = 0; batch < 50; ++batch) {
    const auto b0 = Clock::now();
    for (const std::string& mac : macs) found += table.Lookup(mac).empty() ? 0 : 1;
    perLookupNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - b0).count() / double(macs.size()));
  }
  std::sort(perLookupNs.begin(), perLookupNs.end());
  std::printf("lookup (text form, median of 50 batches of %zu): %.0f ns; %zu hits\n", macs.size(),
              perLookupNs[perLookupNs.size() / 2], found);
  return 0;
}
