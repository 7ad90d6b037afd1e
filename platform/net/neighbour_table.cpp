#include "platform/net/neighbour_table.h"

#include <arpa/inet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>

#include "platform/net/netlink_dump.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

constexpr int kDumpAttempts = 3;                // dumps of a table that changed meanwhile, at most
constexpr std::size_t kMaxLinkAddress = 32;     // the kernel's MAX_ADDR_LEN
constexpr int kDiscardPort = 9;

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

NeighbourState StateOf(std::uint16_t nud) {
  // One bit is set in practice; should several be, the most settled one counts.
  if (nud & NUD_PERMANENT) return NeighbourState::Permanent;
  if (nud & NUD_NOARP) return NeighbourState::NoArp;
  if (nud & NUD_REACHABLE) return NeighbourState::Reachable;
  if (nud & NUD_STALE) return NeighbourState::Stale;
  if (nud & NUD_DELAY) return NeighbourState::Delay;
  if (nud & NUD_PROBE) return NeighbourState::Probe;
  if (nud & NUD_FAILED) return NeighbourState::Failed;
  if (nud & NUD_INCOMPLETE) return NeighbourState::Incomplete;
  return NeighbourState::None;
}

// One RTM_NEWNEIGH message whose length was checked against the buffer: the entry, or
// nothing when the message is malformed or of another family.
std::optional<Neighbour> NeighbourOf(const nlmsghdr* header) {
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(ndmsg))) return std::nullopt;
  const auto* message = static_cast<const ndmsg*>(NLMSG_DATA(header));
  Neighbour entry;
  std::size_t addressLength = 0;
  if (message->ndm_family == AF_INET) {
    addressLength = 4;
  } else if (message->ndm_family == AF_INET6) {
    addressLength = 16;
  } else {
    return std::nullopt;
  }
  entry.InterfaceIndex = message->ndm_ifindex;
  entry.State = StateOf(message->ndm_state);

  bool hasAddress = false;
  int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(ndmsg)));
  const auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) +
                                                          NLMSG_ALIGN(sizeof(ndmsg)));
  for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    const auto* payload = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
    const std::size_t length = RTA_PAYLOAD(attribute);
    if (attribute->rta_type == NDA_DST) {
      if (length != addressLength) return std::nullopt;
      if (addressLength == 4) {
        entry.Address = IpAddress::V4((std::uint32_t{payload[0]} << 24) | (std::uint32_t{payload[1]} << 16) |
                                      (std::uint32_t{payload[2]} << 8) | payload[3]);
      } else {
        std::array<std::uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), payload, 16);
        entry.Address = IpAddress::V6(bytes);
      }
      hasAddress = true;
    } else if (attribute->rta_type == NDA_LLADDR) {
      if (length > kMaxLinkAddress) return std::nullopt;
      entry.LinkAddress.assign(payload, payload + length);
    }
  }
  // What is left is padding, or an attribute whose length runs past the message.
  if (left >= static_cast<int>(sizeof(rtattr)) || !hasAddress) return std::nullopt;
  return entry;
}

// Runs one dump of `family` into `entries` (at most `maxEntries` in all). Sets
// `interrupted` when the kernel marked the dump as disturbed by a change.
Status DumpFamily(unsigned char family, std::size_t maxEntries, std::vector<Neighbour>& entries,
                  bool& interrupted) {
  ndmsg message{};
  message.ndm_family = family;
  const auto body = std::span(reinterpret_cast<const std::uint8_t*>(&message), sizeof message);
  return RunNetlinkDump(
      RTM_GETNEIGH, body, "the neighbour table",
      [&](std::span<const std::uint8_t> datagram, std::uint32_t sequence) -> Result<DumpProgress> {
        const Result<NeighbourDumpPart> part = ParseNeighbourMessages(datagram, sequence, entries, maxEntries);
        if (!part) return Fail(part.error());
        return DumpProgress{part->Done || entries.size() >= maxEntries, part->Interrupted};
      },
      maxEntries, interrupted);
}

}  // namespace

const char* NeighbourStateName(NeighbourState state) {
  switch (state) {
    case NeighbourState::None: return "NONE";
    case NeighbourState::Incomplete: return "INCOMPLETE";
    case NeighbourState::Reachable: return "REACHABLE";
    case NeighbourState::Stale: return "STALE";
    case NeighbourState::Delay: return "DELAY";
    case NeighbourState::Probe: return "PROBE";
    case NeighbourState::Failed: return "FAILED";
    case NeighbourState::NoArp: return "NOARP";
    case NeighbourState::Permanent: return "PERMANENT";
  }
  return "NONE";
}

bool IsResolvedState(NeighbourState state) {
  switch (state) {
    case NeighbourState::Reachable:
    case NeighbourState::Stale:
    case NeighbourState::Delay:
    case NeighbourState::Probe:
    case NeighbourState::Permanent:
      return true;
    default:
      return false;
  }
}

Result<NeighbourDumpPart> ParseNeighbourMessages(std::span<const std::uint8_t> buffer, std::uint32_t sequence,
                                                 std::vector<Neighbour>& entries, std::size_t maxEntries) {
  if (buffer.size() > static_cast<std::size_t>(INT_MAX))
    return Fail("cannot read the neighbour table: a message is too large");
  // The headers are read in place: a buffer that is not aligned for them is copied first.
  std::vector<std::uint32_t> aligned;
  const std::uint8_t* data = buffer.data();
  if (!buffer.empty() && reinterpret_cast<std::uintptr_t>(data) % alignof(nlmsghdr) != 0) {
    aligned.resize((buffer.size() + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t));
    std::memcpy(aligned.data(), buffer.data(), buffer.size());
    data = reinterpret_cast<const std::uint8_t*>(aligned.data());
  }

  NeighbourDumpPart part;
  int left = static_cast<int>(buffer.size());
  const auto* header = reinterpret_cast<const nlmsghdr*>(data);
  for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
    if (header->nlmsg_flags & NLM_F_DUMP_INTR) part.Interrupted = true;
    if (header->nlmsg_seq != sequence) continue;  // an answer to some other request
    if (header->nlmsg_type == NLMSG_DONE) {
      // Since Linux 4.x the end carries the dump's error code.
      if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(int))) {
        int error = 0;
        std::memcpy(&error, NLMSG_DATA(header), sizeof error);
        if (error < 0) return SystemFailure("cannot read the neighbour table", -error);
      }
      part.Done = true;
      return part;
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
        return Fail("cannot read the neighbour table: a short error message");
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
      if (error->error != 0) return SystemFailure("cannot read the neighbour table", -error->error);
      continue;  // an acknowledgement
    }
    if (header->nlmsg_type != RTM_NEWNEIGH) continue;
    if (entries.size() >= maxEntries) return part;
    if (std::optional<Neighbour> entry = NeighbourOf(header)) entries.push_back(std::move(*entry));
  }
  if (left >= static_cast<int>(sizeof(nlmsghdr)))
    return Fail("cannot read the neighbour table: a malformed message (its length does not fit)");
  return part;
}

Result<std::vector<Neighbour>> ReadNeighbourTable(NeighbourFamilies families, std::size_t maxEntries) {
  std::vector<unsigned char> wanted;
  if (families != NeighbourFamilies::IPv6) wanted.push_back(AF_INET);
  if (families != NeighbourFamilies::IPv4) wanted.push_back(AF_INET6);

  std::vector<Neighbour> table;
  for (const unsigned char family : wanted) {
    if (table.size() >= maxEntries) break;
    std::vector<Neighbour> read;
    // A table that changed during the dump may list an entry twice or miss one: read
    // again, a bounded number of times, then keep the last reading.
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
      read.clear();
      bool interrupted = false;
      const Status dumped = DumpFamily(family, maxEntries - table.size(), read, interrupted);
      if (!dumped) return Fail(dumped.error());
      if (!interrupted) break;
    }
    for (Neighbour& entry : read) table.push_back(std::move(entry));
  }

  std::map<int, std::string> names;
  for (Neighbour& entry : table) {
    auto [at, fresh] = names.try_emplace(entry.InterfaceIndex);
    if (fresh) {
      char name[IF_NAMESIZE] = {};
      const auto index = static_cast<unsigned>(entry.InterfaceIndex);
      if (entry.InterfaceIndex > 0 && ::if_indextoname(index, name) != nullptr) at->second = name;
    }
    entry.InterfaceName = at->second;
  }
  return table;
}

Status ResolveNeighbour(const IpAddress& address) {
  const std::string text = address.ToString();
  if (!address.IsV4()) return Fail("cannot resolve " + text + ": IPv6 neighbours are not resolved yet");
  const std::uint32_t ipv4 = address.V4Value();
  if ((ipv4 >> 24) == 0 || ipv4 >= 0xE0000000u)
    return Fail("cannot resolve " + text + ": not the address of one host");
  // An empty UDP datagram to the discard port: no privilege needed, ARP runs before it leaves, receivers drop it.
  Fd sock{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0) return SystemFailure("cannot open a socket to resolve " + text, errno);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kDiscardPort);
  to.sin_addr.s_addr = htonl(ipv4);
  // Connected: a subnet's broadcast address is refused here (no SO_BROADCAST).
  if (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
    return SystemFailure("cannot resolve " + text, errno);
  if (::send(sock.fd, "", 0, 0) < 0) return SystemFailure("cannot resolve " + text, errno);
  return Ok();
}

}  // namespace korvane
