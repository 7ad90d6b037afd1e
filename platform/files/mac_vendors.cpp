/*
 * Builds the MAC vendor table from the IEEE registry CSV files of one folder, chosen by an
 * environment variable, and keeps one copy of it for the whole process.
 */
#include "platform/files/mac_vendors.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvane {

std::string IeeeDataFolder() {
  const char* set = std::getenv(IeeeDataFolderVariable);
  return set && *set ? std::string(set) : std::string(DefaultIeeeDataFolder);
}

MacVendorTable LoadMacVendors(const std::string& folder) {
  MacVendorTable table;
  for (const char* name : {"oui.csv", "mam.csv", "oui36.csv", "iab.csv"}) {
    const std::string path = folder + "/" + name;
    std::error_code error;
    // The error_code overload never throws: a missing file, or one that cannot be looked at, is
    // skipped.
    if (!std::filesystem::is_regular_file(path, error)) continue;
    std::string text;
    try {
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) continue;
    } catch (const std::exception&) {
      continue;  // a read error (the stream library throws for some): no vendors from it
    }
    table.Add(ParseRegistryCsv(text));
  }
  return table;
}

const MacVendorTable& SystemMacVendors() {
  // A function-local static is built once, under the language's thread-safe initialisation, so a
  // later change of the variable is not seen.
  static const MacVendorTable table = LoadMacVendors(IeeeDataFolder());
  return table;
}

std::string SystemMacVendor(const std::string& mac) {
  if (mac.empty()) return {};
  return std::string(SystemMacVendors().Lookup(mac));
}

}  // namespace korvane
