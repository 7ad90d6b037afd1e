/*
 * Reads the kernel's IPv4 routing table over rtnetlink into RouteEntry values. ReadRouteTable runs
 * an RTM_GETROUTE dump through RunNetlinkDump, whose callback hands each datagram to
 * ParseRouteMessages. That function walks the netlink headers carrying the request's sequence
 * number, stops at NLMSG_DONE or a kernel error, and passes each RTM_NEWROUTE to RouteOf, which
 * reads the rtmsg header and its attributes. Only routes of the local and main tables are kept, up
 * to MaxRouteEntries. A dump the kernel marks as interrupted is repeated up to three times.
 */
#include "platform/net/route_table.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <climits>
#include <cstring>

#include "platform/net/netlink_dump.h"
#include "platform/process/os_error.h"

namespace korvane {
namespace {

std::uint32_t V4Of(const std::uint8_t* p) {
  // Bytes in network order become a host value: 192,168,1,0 gives 0xC0A80100.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

RouteType TypeOf(unsigned char type) {
  switch (type) {
    case RTN_UNICAST: return RouteType::Unicast;
    case RTN_LOCAL: return RouteType::Local;
    case RTN_BROADCAST: return RouteType::Broadcast;
    // These four kernel types all become Unreachable; any type not listed, such as multicast,
    // becomes Other.
    case RTN_UNREACHABLE:
    case RTN_BLACKHOLE:
    case RTN_PROHIBIT:
    case RTN_THROW: return RouteType::Unreachable;
    default: return RouteType::Other;
  }
}

std::optional<RouteEntry> RouteOf(const nlmsghdr* header) {
  // A message too short to hold an rtmsg is skipped rather than read past its end.
  if (header->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return std::nullopt;
  const auto* message = static_cast<const rtmsg*>(NLMSG_DATA(header));
  // IPv4 only; a prefix over 32 bits cannot be an IPv4 route.
  if (message->rtm_family != AF_INET || message->rtm_dst_len > 32) return std::nullopt;
  RouteEntry route;
  route.PrefixLength = message->rtm_dst_len;
  route.Type = TypeOf(message->rtm_type);
  // rtm_table holds only 8 bits. An RTA_TABLE attribute below replaces it with the full 32-bit
  // table id.
  route.Table = message->rtm_table;
  // left counts the bytes after the rtmsg; RTA_OK and RTA_NEXT shrink it as each attribute is
  // consumed.
  int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof(rtmsg)));
  const auto* attribute =
      reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(message) + NLMSG_ALIGN(sizeof(rtmsg)));
  for (; RTA_OK(attribute, left); attribute = RTA_NEXT(attribute, left)) {
    const auto* payload = static_cast<const std::uint8_t*>(RTA_DATA(attribute));
    const std::size_t length = RTA_PAYLOAD(attribute);
    switch (attribute->rta_type) {
      case RTA_DST:
        // Any known attribute with the wrong length rejects the whole route, not just that field.
        if (length != 4) return std::nullopt;
        route.Destination = IpAddress::V4(V4Of(payload));
        break;
      case RTA_GATEWAY:
        if (length != 4) return std::nullopt;
        route.HasGateway = true;
        break;
      // The nested next hops are not read; their presence alone marks the route as gatewayed.
      case RTA_MULTIPATH:
        // Next hops of their own, each with its gateway: behind routers either way.
        route.HasGateway = true;
        break;
      case RTA_PREFSRC:
        if (length != 4) return std::nullopt;
        route.PreferredSource = IpAddress::V4(V4Of(payload));
        break;
      case RTA_OIF:
        if (length != 4) return std::nullopt;
        // Copied byte-wise in host order, the order in which the kernel writes these 32-bit
        // fields.
        std::memcpy(&route.InterfaceIndex, payload, 4);
        break;
      case RTA_PRIORITY:
        if (length != 4) return std::nullopt;
        std::memcpy(&route.Priority, payload, 4);
        break;
      case RTA_TABLE:
        if (length != 4) return std::nullopt;
        std::memcpy(&route.Table, payload, 4);
        break;
      default: break;
    }
  }
  // Bytes left over that still hold an attribute header mean an attribute whose length runs past
  // the message, so the route is dropped.
  if (left >= static_cast<int>(sizeof(rtattr))) return std::nullopt;
  // Routes of any other table (policy routing) are left out.
  if (route.Table != LocalRouteTable && route.Table != MainRouteTable) return std::nullopt;
  return route;
}

}  // namespace

Result<RouteDumpPart> ParseRouteMessages(std::span<const std::uint8_t> buffer, std::uint32_t sequence,
                                         std::vector<RouteEntry>& routes) {
  // NLMSG_OK and NLMSG_NEXT count in an int, so larger buffers cannot be walked.
  if (buffer.size() > static_cast<std::size_t>(INT_MAX)) return Fail("cannot read the route table: a message is too large");
  // Copied into 32-bit words so the headers are read at 4-byte alignment; a 10-byte buffer takes 3
  // words.
  std::vector<std::uint32_t> aligned((buffer.size() + 3) / 4);
  if (!buffer.empty()) std::memcpy(aligned.data(), buffer.data(), buffer.size());
  RouteDumpPart part;
  int left = static_cast<int>(buffer.size());
  const auto* header = reinterpret_cast<const nlmsghdr*>(aligned.data());
  for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
    // The flag is noted on every message, even one with another sequence number.
    if (header->nlmsg_flags & NLM_F_DUMP_INTR) part.Interrupted = true;
    // Messages answering other requests on the socket are ignored.
    if (header->nlmsg_seq != sequence) continue;
    if (header->nlmsg_type == NLMSG_DONE) {
      // A DONE long enough to carry an int holds the dump's result, where a negative value is
      // -errno.
      if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(int))) {
        int error = 0;
        std::memcpy(&error, NLMSG_DATA(header), sizeof error);
        if (error < 0) return SystemFailure("cannot read the route table", -error);
      }
      part.Done = true;
      return part;
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr))) return Fail("cannot read the route table: a short error message");
      const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
      // An error of 0 is an acknowledgement and is skipped.
      if (error->error != 0) return SystemFailure("cannot read the route table", -error->error);
      continue;
    }
    // Past MaxRouteEntries, further routes are dropped, but the walk continues so DONE is still
    // found.
    if (header->nlmsg_type != RTM_NEWROUTE || routes.size() >= MaxRouteEntries) continue;
    if (std::optional<RouteEntry> route = RouteOf(header)) routes.push_back(*route);
  }
  // Leftover bytes that could hold a header mean a message whose length does not fit the buffer.
  if (left >= static_cast<int>(sizeof(nlmsghdr)))
    return Fail("cannot read the route table: a malformed message (its length does not fit)");
  return part;
}

Result<std::vector<RouteEntry>> ReadRouteTable() {
  std::vector<RouteEntry> routes;
  // A table that changed during the dump is read again, a bounded number of times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Routes from an interrupted attempt are discarded before the next one.
    routes.clear();
    rtmsg message{};
    // AF_INET asks for IPv4 routes only; the other rtmsg fields stay zero for a full dump.
    message.rtm_family = AF_INET;
    bool interrupted = false;
    const Status dumped = RunNetlinkDump(
        RTM_GETROUTE, std::span(reinterpret_cast<const std::uint8_t*>(&message), sizeof message), "the route table",
        [&](std::span<const std::uint8_t> datagram, std::uint32_t sequence) -> Result<DumpProgress> {
          const Result<RouteDumpPart> part = ParseRouteMessages(datagram, sequence, routes);
          if (!part) return Fail(part.error());
          return DumpProgress{part->Done, part->Interrupted};
        },
        MaxRouteEntries, interrupted);
    if (!dumped) return Fail(dumped.error());
    // When all three attempts are interrupted, the last attempt's routes are returned as read.
    if (!interrupted) break;
  }
  return routes;
}

}  // namespace korvane
