#pragma once
// The MAC vendor table from the IEEE registries on this machine (Debian's ieee-data puts
// them in /usr/share/ieee-data). Plain C++, no Qt.
#include <string>

#include "core/mac_vendor.h"

namespace korvane {

// Where the registries are read: $KORVANE_IEEE_DATA when set and not empty, else
// /usr/share/ieee-data.
inline constexpr const char* IeeeDataFolderVariable = "KORVANE_IEEE_DATA";
inline constexpr const char* DefaultIeeeDataFolder = "/usr/share/ieee-data";
std::string IeeeDataFolder();

// The table of the registry files in `folder` (oui.csv, mam.csv, oui36.csv, iab.csv; the
// 24-bit file first, so a block listed twice keeps its main registry's holder). A file
// that is missing or cannot be read adds nothing: without the data, vendors are empty.
MacVendorTable LoadMacVendors(const std::string& folder);

// The table of IeeeDataFolder(), read once, on first use (safe from any thread).
const MacVendorTable& SystemMacVendors();

// The vendor of `mac` ("00-14-BF-3A-2C-11") from SystemMacVendors(); empty when unknown.
std::string SystemMacVendor(const std::string& mac);

}  // namespace korvane
