#pragma once
// One rtnetlink dump (the neighbour table, the route table): the request, then every
// datagram of the answer handed to the caller's parser, within a bounded wait. Plain
// POSIX, no Qt.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/result.h"

namespace korvane {

// What the parser made of one datagram: whether the dump's end came (or it wants no
// more), and whether the kernel marked the dump as disturbed by a change.
struct DumpProgress {
  bool Done = false;
  bool Interrupted = false;
};

// Sends a dump request of `type` (RTM_GETNEIGH, RTM_GETROUTE) with `body` as its
// message, and hands each datagram the kernel answers with to `parse`, with the
// request's sequence number, until the parser says Done. `what` names the table in
// messages ("the neighbour table"). Sets `interrupted` when a datagram was marked.
Status RunNetlinkDump(std::uint16_t type, std::span<const std::uint8_t> body, const std::string& what,
                      const std::function<Result<DumpProgress>(std::span<const std::uint8_t>, std::uint32_t)>& parse,
                      std::size_t maxDatagrams, bool& interrupted);

}  // namespace korvane
