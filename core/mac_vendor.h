#pragma once
// MAC vendor names from the IEEE registries' CSV files (Debian's ieee-data: oui.csv,
// mam.csv, oui36.csv, iab.csv). Each record reads "Registry,Assignment,Organization
// Name,Organization Address"; the assignment is hexadecimal without separators, 6 digits
// for a 24-bit block, 7 for 28 bits, 9 for 36 bits. A lookup takes the longest block
// that holds the address (36, then 28, then 24 bits). No Qt, no OS calls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// What a locally administered address (second-lowest bit of the first byte set) gets
// instead of a vendor: no registry assigns those.
inline constexpr std::string_view LocallyAdministeredVendor = "(locally administered)";

// One registry assignment: the top `Bits` bits of a MAC (24, 28 or 36) and who holds them.
struct VendorAssignment {
  int Bits = 0;
  std::uint64_t Prefix = 0;  // the assignment's value: the MAC's top `Bits` bits
  std::string Organization;  // trimmed of spaces and tabs
  bool operator==(const VendorAssignment&) const = default;
};

// The fields of every record of a CSV text (RFC 4180: fields in double quotes may hold
// commas, line breaks and doubled quotes; CR LF or LF line ends).
std::vector<std::vector<std::string>> ParseCsvRecords(std::string_view text);

// The assignments of one registry file's text. The header line and records whose
// assignment is not 6, 7 or 9 hexadecimal digits, or that have no organization, are
// passed over.
std::vector<VendorAssignment> ParseRegistryCsv(std::string_view text);

// A MAC as its 48-bit value: twelve hexadecimal digits, either bare or in six pairs
// joined by "-" or ":" ("00-14-BF-3A-2C-11", "00:14:bf:3a:2c:11"); nullopt otherwise.
std::optional<std::uint64_t> MacValue(std::string_view mac);

// Sorted tables, one per block size, with the names stored once.
class MacVendorTable {
 public:
  // Adds assignments; an assignment already present keeps the organization added first.
  void Add(const std::vector<VendorAssignment>& assignments);
  // The holder of the longest block that holds `mac`; LocallyAdministeredVendor for a
  // locally administered address; empty for an unknown block or a text that is no MAC.
  std::string_view Lookup(std::string_view mac) const;
  std::string_view Lookup(std::uint64_t mac) const;
  // Assignments held.
  std::size_t Size() const;

 private:
  struct Entry {
    std::uint64_t Prefix = 0;
    std::uint32_t Name = 0;  // index into names_
  };
  static std::size_t SlotOf(int bits);
  std::array<std::vector<Entry>, 3> entries_;  // 36, 28, 24 bits; each sorted by prefix
  std::vector<std::string> names_;
};

}  // namespace korvane
