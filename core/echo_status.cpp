/*
 * Turns echo results into status codes and text. ICMP and ICMPv6 error (type, code) pairs map to
 * EchoStatus codes, and EchoStatusText gives each code its fixed wording. OutcomeOf joins a status
 * with the reply record into one EchoOutcome.
 */
#include "core/echo_status.h"

namespace korvane {

std::string EchoStatusText(std::int32_t code) {
  switch (code) {
    case 0: return "ip success";
    case -1: return "inet_addr: bad IP format";
    case 11001: return "ip buf too_small";
    case 11002: return "ip dest net unreachable";
    case 11003: return "ip dest host unreachable";
    case 11004: return "ip dest port unreachable";
    case 11005: return "ip dest port unreachable";
    case 11006: return "ip no resources";
    case 11007: return "ip bad option";
    case 11008: return "ip hw_error";
    case 11009: return "ip packet too_big";
    case 11010: return "Request  timed  out.";
    case 11011: return "ip bad req";
    case 11012: return "ip bad route";
    case 11013: return "ip ttl expired transit";
    case 11014: return "ip ttl expired reassem";
    case 11015: return "ip param_problem";
    case 11016: return "ip source quench";
    case 11017: return "ip option too_big";
    case 11018: return "ip bad destination";
    case 11019: return "ip addr deleted";
    case 11020: return "ip spec mtu change";
    case 11021: return "ip mtu_change";
    case 11022: return "ip unload";
    case 11023: return "ip addr added";
    case 11050: return "ip general failure";
    case 11255: return "ip pending";
    // 500 has its own text although no EchoStatus constant names it.
    case 500: return "Ping timed out";
    default: return "unknown msg returned";
  }
}

std::int32_t StatusForIcmpError(int type, int code) {
  using namespace EchoStatus;
  switch (type) {
    case 3:  // destination unreachable
      switch (code) {
        case 0: return DestNetUnreachable;
        case 1: return DestHostUnreachable;
        case 2: return DestProtUnreachable;
        case 3: return DestPortUnreachable;
        case 4: return PacketTooBig;
        case 5: return BadRoute;
        // Network-scoped codes read as "net", the rest as "host".
        case 6: case 9: case 11: return DestNetUnreachable;
        // Any other code, such as 13, reads as host unreachable.
        default: return DestHostUnreachable;
      }
    // Time exceeded: code 1 is fragment reassembly, every other code the transit case.
    case 11: return code == 1 ? TtlExpiredReassem : TtlExpiredTransit;
    case 12: return ParamProblem;
    case 4: return SourceQuench;
    // Any type not listed gives GeneralFailure.
    default: return GeneralFailure;
  }
}

std::int32_t StatusForIcmp6Error(int type, int code) {
  using namespace EchoStatus;
  switch (type) {
    case 1:  // destination unreachable
      switch (code) {
        case 0:   // no route to destination
        case 2:   // beyond the scope of the source address
        case 6:   // reject route to destination
          return DestNetUnreachable;
        case 4: return DestPortUnreachable;
        default:  // 1 administratively prohibited, 3 address unreachable, 5 source policy, ...
          return DestHostUnreachable;
      }
    case 2: return PacketTooBig;
    // Time exceeded: code 1 is reassembly, otherwise hop limit exceeded in transit.
    case 3: return code == 1 ? TtlExpiredReassem : TtlExpiredTransit;
    case 4: return ParamProblem;
    default: return GeneralFailure;
  }
}

EchoOutcome OutcomeOf(std::int32_t status, const EchoReplyBuffer& reply) {
  // The record is never cleared, so its Icmp is trusted only when the record's Status equals this
  // failing status. A timeout after an earlier ICMP error therefore reports -1.
  const bool fromIcmp = status != EchoStatus::Success && status == reply.Status && reply.Icmp >= 0;
  // Icmp keeps type * 256 + code, so destination unreachable, port (3, 3) travels as 771.
  return {status, static_cast<std::int32_t>(reply.RoundTripTime), reply.Ttl, reply.RoundTripMicros,
          fromIcmp ? reply.Icmp : -1};
}

}  // namespace korvane
