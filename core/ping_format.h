#pragma once
// Texts of the ping transcript.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/echo_status.h"

namespace korvane {

struct LocalTime {
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

inline constexpr std::string_view CheckingBlankLine = "  ";
inline constexpr std::string_view CheckingLine = "   Checking IP address, Please wait ...";
inline constexpr std::string_view RotationBlankLine = "    ";
inline constexpr std::string_view LineTail = "    _";  // printed after every counted line

// Sequence number as padded text. Numbers above 9999 wrap to their last four digits,
// and the wrapped value is written back so the session numbering continues from it.
std::string FormatSequenceNumber(std::int32_t& n);

// "MM/DD hh:mm:ss"
std::string FormatTimeStamp(const LocalTime& t);

// Line of a successful echo; an RTT of 0 is shown as "<1".
std::string ReplyLineText(const std::string& seqText, const std::string& stamp,
                          const std::string& target, std::int32_t rttMs, std::int32_t ttl);

// Line of an echo without a reply: the status text in place of time and TTL.
std::string FailureLineText(const std::string& seqText, const std::string& stamp,
                            const std::string& statusText);

// The line of one echo: the reply line when it replied, else the failure line with the
// status text.
std::string EchoLineText(const std::string& seqText, const std::string& stamp,
                         const std::string& target, const EchoOutcome& outcome);

// The session header: one printed item with two line breaks inside.
std::string SessionHeaderText(const std::string& target, std::size_t payloadBytes);

// Header line of a rotation step (payload size in bytes).
std::string RotationHeaderText(std::size_t payloadBytes);

std::string UnknownHostLine(const std::string& target);

}  // namespace korvane
