#pragma once
// NetBIOS node status (RFC 1002, "NBSTAT"): the request for name "*" and the reading of
// the answer's unit ID, the adapter's six-byte hardware address.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::uint16_t NodeStatusPort = 137;
inline constexpr std::uint16_t NodeStatusType = 0x21;  // NBSTAT
inline constexpr std::uint16_t NodeStatusClass = 1;    // IN

using HardwareAddress = std::array<std::uint8_t, 6>;

// The 50-byte request: header with `transactionId` and one question, the name "*"
// padded with NULs to 16 bytes in first-level encoding, type NBSTAT, class IN.
std::vector<std::uint8_t> BuildNodeStatusRequest(std::uint16_t transactionId);

// The unit ID from an answer to the request with `transactionId`. nullopt for anything
// that is not a well-formed positive answer to it: wrong identifier, not a response, an
// error code, no answer record, a record of another type, or lengths, a name or a name
// count that run past the record or the datagram.
std::optional<HardwareAddress> ParseNodeStatusReply(const std::uint8_t* bytes, std::size_t size,
                                                    std::uint16_t transactionId);

// "00-1A-2B-3C-4D-5E": upper-case hexadecimal pairs joined by "-".
std::string FormatHardwareAddress(const HardwareAddress& address);

// The MAC text a worker reports for a datagram: nullopt when it is no well-formed answer
// to `transactionId` (ParseNodeStatusReply); else the unit ID as FormatHardwareAddress
// writes it, or empty text when it is six zero bytes. Samba's nmbd answers with zeros (it
// does not know its adapter); an empty MAC lets the neighbour table fill it later.
std::optional<std::string> NodeStatusMac(const std::uint8_t* bytes, std::size_t size,
                                         std::uint16_t transactionId);

// True for the MAC text of six zero bytes, "00-00-00-00-00-00": no adapter is named.
bool IsZeroMacText(std::string_view mac);

}  // namespace korvane
