#pragma once
// The process's own memory figures, as the kernel keeps them in /proc/self/status (no Qt,
// so every driver can use it).
#include <fstream>
#include <string>

// A field of /proc/self/status in KiB: "VmRSS" (resident now) or "VmHWM" (the kernel's
// high-water mark of VmRSS); -1 when it is not there.
inline long StatusKib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

// Sets VmHWM back to the present VmRSS, so that it shows the peak of what follows; false
// when the kernel does not allow it (then VmHWM would still hold an earlier peak).
inline bool ResetPeakKib() {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    if (!clear) return false;
  }
  const long peak = StatusKib("VmHWM"), now = StatusKib("VmRSS");
  return peak >= 0 && now >= 0 && peak <= now + 64;  // a page table or two may come meanwhile
}
