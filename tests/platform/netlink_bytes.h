#pragma once
// Netlink messages built byte by byte, for the parsers of the neighbour and route tables.
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::testing {

constexpr std::uint32_t kSeq = 4242;
using Bytes = std::vector<std::uint8_t>;

inline void Put(Bytes& out, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}
inline void Pad(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// One route attribute; `claimed` overrides its length field (a truncated attribute).
inline Bytes Attr(std::uint16_t type, const Bytes& payload, std::optional<std::uint16_t> claimed = std::nullopt) {
  Bytes out;
  rtattr a{};
  a.rta_len = claimed ? *claimed : static_cast<std::uint16_t>(RTA_LENGTH(payload.size()));
  a.rta_type = type;
  Put(out, &a, sizeof a);
  out.insert(out.end(), payload.begin(), payload.end());
  Pad(out);
  return out;
}

// One netlink message: header, then `body`; `claimed` overrides the header's length.
inline Bytes Message(std::uint16_t type, const Bytes& body, std::uint32_t seq = kSeq, std::uint16_t flags = NLM_F_MULTI,
              std::optional<std::uint32_t> claimed = std::nullopt) {
  Bytes out;
  nlmsghdr h{};
  h.nlmsg_len = claimed ? *claimed : static_cast<std::uint32_t>(NLMSG_LENGTH(body.size()));
  h.nlmsg_type = type;
  h.nlmsg_flags = flags;
  h.nlmsg_seq = seq;
  Put(out, &h, sizeof h);
  out.insert(out.end(), body.begin(), body.end());
  Pad(out);
  return out;
}

}  // namespace korvane::testing
