#include "core/node_status.h"

namespace korvane {
namespace {

constexpr std::size_t kHeader = 12;
constexpr std::size_t kNameEntry = 18;  // 15-byte name, suffix byte, 2 flag bytes

std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Offset just past the encoded name that starts at `at`, or nullopt when it runs out of
// the datagram. A compression pointer ends a name.
std::optional<std::size_t> SkipName(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
  for (int labels = 0; labels < 128; ++labels) {
    if (at >= size) return std::nullopt;
    const std::uint8_t length = bytes[at];
    if (length == 0) return at + 1;
    if ((length & 0xC0) == 0xC0) {
      if (at + 2 > size) return std::nullopt;
      return at + 2;
    }
    if (length & 0xC0) return std::nullopt;  // reserved label kinds
    at += 1 + length;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> BuildNodeStatusRequest(std::uint16_t transactionId) {
  std::vector<std::uint8_t> out;
  out.reserve(50);
  Put16(out, transactionId);
  Put16(out, 0x0000);  // query, no flags: a node status request is never broadcast or recursive
  Put16(out, 1);       // one question
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  out.push_back(32);  // "*" and 15 NULs, each byte as two letters 'A' + nibble
  std::uint8_t name[16] = {'*'};
  for (std::uint8_t b : name) {
    out.push_back(static_cast<std::uint8_t>('A' + (b >> 4)));
    out.push_back(static_cast<std::uint8_t>('A' + (b & 0x0F)));
  }
  out.push_back(0);
  Put16(out, NodeStatusType);
  Put16(out, NodeStatusClass);
  return out;
}

std::optional<HardwareAddress> ParseNodeStatusReply(const std::uint8_t* bytes, std::size_t size,
                                                    std::uint16_t transactionId) {
  if (bytes == nullptr || size < kHeader) return std::nullopt;
  if (Read16(bytes) != transactionId) return std::nullopt;
  const std::uint16_t flags = Read16(bytes + 2);
  if (!(flags & 0x8000)) return std::nullopt;         // not a response
  if (((flags >> 11) & 0x0F) != 0) return std::nullopt;  // not a query response
  if ((flags & 0x000F) != 0) return std::nullopt;     // an error code
  const std::uint16_t questions = Read16(bytes + 4);
  const std::uint16_t answers = Read16(bytes + 6);
  if (answers == 0) return std::nullopt;

  std::size_t at = kHeader;
  for (std::uint16_t q = 0; q < questions; ++q) {  // answers normally carry none
    std::optional<std::size_t> end = SkipName(bytes, size, at);
    if (!end || *end + 4 > size) return std::nullopt;
    at = *end + 4;
  }
  std::optional<std::size_t> end = SkipName(bytes, size, at);
  if (!end || *end + 10 > size) return std::nullopt;
  at = *end;
  const std::uint16_t type = Read16(bytes + at);
  const std::uint16_t klass = Read16(bytes + at + 2);
  const std::size_t length = Read16(bytes + at + 8);
  at += 10;
  if (type != NodeStatusType || klass != NodeStatusClass) return std::nullopt;
  if (length > size - at) return std::nullopt;

  // Record data: the name count, the names, then the statistics, which start with the
  // six-byte unit ID.
  const std::uint8_t* data = bytes + at;
  if (length < 1) return std::nullopt;
  const std::size_t names = data[0];
  const std::size_t unitId = 1 + names * kNameEntry;
  if (unitId + 6 > length) return std::nullopt;
  HardwareAddress mac{};
  for (std::size_t i = 0; i < mac.size(); ++i) mac[i] = data[unitId + i];
  return mac;
}

std::string FormatHardwareAddress(const HardwareAddress& address) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(17);
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i) text += '-';
    text += kDigits[address[i] >> 4];
    text += kDigits[address[i] & 0x0F];
  }
  return text;
}

std::optional<std::string> NodeStatusMac(const std::uint8_t* bytes, std::size_t size,
                                         std::uint16_t transactionId) {
  const std::optional<HardwareAddress> unitId = ParseNodeStatusReply(bytes, size, transactionId);
  if (!unitId) return std::nullopt;
  const std::string text = FormatHardwareAddress(*unitId);
  if (IsZeroMacText(text)) return std::string();
  return text;
}

bool IsZeroMacText(std::string_view mac) { return mac == "00-00-00-00-00-00"; }

}  // namespace korvane
