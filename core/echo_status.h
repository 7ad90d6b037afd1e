#pragma once
// Outcome codes of one ICMP echo and their fixed texts.
#include <array>
#include <cstdint>
#include <string>

namespace korvane {

namespace EchoStatus {
inline constexpr std::int32_t Success = 0;
inline constexpr std::int32_t BadAddress = -1;       // text that is not an address; nothing sent
inline constexpr std::int32_t DestNetUnreachable = 11002;
inline constexpr std::int32_t DestHostUnreachable = 11003;
inline constexpr std::int32_t DestProtUnreachable = 11004;
inline constexpr std::int32_t DestPortUnreachable = 11005;
inline constexpr std::int32_t NoResources = 11006;
inline constexpr std::int32_t PacketTooBig = 11009;
inline constexpr std::int32_t TimedOut = 11010;
inline constexpr std::int32_t BadRoute = 11012;
inline constexpr std::int32_t TtlExpiredTransit = 11013;
inline constexpr std::int32_t TtlExpiredReassem = 11014;
inline constexpr std::int32_t ParamProblem = 11015;
inline constexpr std::int32_t SourceQuench = 11016;
inline constexpr std::int32_t GeneralFailure = 11050;
}  // namespace EchoStatus

// Fixed text for a status code; "unknown msg returned" for codes not in the table.
std::string EchoStatusText(std::int32_t code);

// Status for an ICMP error message (type, code) that answered an echo.
std::int32_t StatusForIcmpError(int type, int code);

// Status for an ICMPv6 error message (type, code) that answered an echo: the nearest of
// the ICMP statuses (no route and beyond scope: net; administratively prohibited,
// address unreachable, a source policy: host; port unreachable: port; packet too big;
// hop limit exceeded: TTL expired in transit; reassembly: in reassembly; parameter
// problem).
std::int32_t StatusForIcmp6Error(int type, int code);

// The figures of a reply record: everything but the echoed data, which is far larger
// and which the session never reads.
struct EchoReplyFigures {
  std::uint32_t Address = 0;        // address that replied, host byte order
  std::int32_t Status = 0;          // EchoStatus code; 0 = reply received
  std::uint32_t RoundTripTime = 0;  // whole milliseconds, floored; 0 under one millisecond
  std::uint16_t DataSize = 0;       // bytes of echoed data
  std::uint8_t Ttl = 0;             // time-to-live of the reply
  std::uint8_t Tos = 0;             // type of service of the reply
  std::uint32_t RoundTripMicros = 0;  // the same time in whole microseconds, floored
  std::int32_t Icmp = -1;             // an ICMP(v6) error's type * 256 + code; -1 for a reply
};

// The reply record of one echo. Kept by the caller and filled in place; never cleared
// between echoes, so fields an echo does not produce keep their last values.
struct EchoReplyBuffer : EchoReplyFigures {
  std::array<std::uint8_t, 32000> Data{};  // the echoed data
};

inline constexpr std::size_t MaxEchoPayload = 32000;

// What one echo came to, as the transcript line, the counters and the log decide on it.
struct EchoOutcome {
  std::int32_t Status = EchoStatus::Success;  // EchoStatus code; 0 = reply received
  std::int32_t RoundTripMs = 0;  // whole milliseconds; 0 under one millisecond
  std::int32_t Ttl = 0;          // time-to-live of the reply
  std::uint32_t RoundTripMicros = 0;  // the same time in microseconds, for finer figures
  std::int32_t Icmp = -1;        // the ICMP(v6) error that ended it: type * 256 + code; -1 none
  bool Replied() const { return Status == EchoStatus::Success; }
  bool TimedOut() const { return Status == EchoStatus::TimedOut; }
};

// The outcome of an echo from its status and the reply record it left. RTT and TTL are
// the record's, also after a failure (the record keeps its last values); the ICMP type
// and code only when an ICMP error gave this very status.
EchoOutcome OutcomeOf(std::int32_t status, const EchoReplyBuffer& reply);

}  // namespace korvane
