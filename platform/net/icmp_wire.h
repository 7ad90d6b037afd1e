#pragma once
// What the ICMP echo probe and the sweep socket share about the wire: byte order, the
// checksum, the errors an ICMP message leaves pending on a socket, and how long a
// message waited in its socket before it was read.
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "core/echo_status.h"

namespace korvane::icmp_wire {

inline std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

inline std::uint32_t Read32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (std::uint32_t{data[i]} << 8) | data[i + 1];
  if (size & 1) sum += std::uint32_t{data[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// The EchoStatus code of a local failure to send (or to connect).
inline std::int32_t StatusForLocalError(int error) {
  switch (error) {
    case ENETUNREACH: return EchoStatus::DestNetUnreachable;
    case EHOSTUNREACH: return EchoStatus::DestHostUnreachable;
    case EMSGSIZE: return EchoStatus::PacketTooBig;
    case ENOBUFS:
    case ENOMEM:
    case EAGAIN:  // the send buffer stayed full for the whole time-out
      return EchoStatus::NoResources;
    default: return EchoStatus::GeneralFailure;
  }
}

// The errors an ICMP error message leaves pending on a socket; the next send returns
// (and clears) such an error without sending.
inline bool PendingFromIcmp(int error) {
  switch (error) {
    case ENETUNREACH: case EHOSTUNREACH: case ENOPROTOOPT: case ECONNREFUSED: case EMSGSIZE:
    case EOPNOTSUPP: case ENONET: case EHOSTDOWN: case EACCES: case EPROTO: return true;
    default: return false;
  }
}

// Nanoseconds the message read just now waited in its socket, from the kernel's arrival
// stamp (SO_TIMESTAMPNS); -1 without a stamp. The stamp is on the wall clock, so only
// this short wait should be taken from it; a caller drops a wait that cannot be (a
// wall-clock step between the two readings).
inline std::int64_t WaitedInSocketNs(msghdr& msg) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec arrived{};
    std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    return (std::int64_t{wall.tv_sec} - arrived.tv_sec) * 1'000'000'000 +
           (std::int64_t{wall.tv_nsec} - arrived.tv_nsec);
  }
  return -1;
}

}  // namespace korvane::icmp_wire
