/*
 * Builds the fixed-layout lines of the ping transcript. The sequence text from
 * FormatSequenceNumber and the stamp from FormatTimeStamp are made first, then passed to
 * EchoLineText, which picks the reply or the failure form from the EchoOutcome.
 */
#include "core/ping_format.h"

#include <cstdio>

namespace korvane {

std::string FormatSequenceNumber(std::int32_t& n) {
  // Only values above 9999 are reduced, and n is a reference, so the caller's counter carries on
  // from here: 10000 becomes 0 and 12345 becomes 2345.
  if (n > 9999) n %= 10000;
  std::string digits = std::to_string(n);
  // Any value of 9 or less, negatives included, gets four leading spaces: 7 gives "    7".
  if (n <= 9) return "    " + digits;
  if (n < 100) return "  " + digits;
  if (n >= 1000) return digits;
  return " " + digits;
}

std::string FormatTimeStamp(const LocalTime& t) {
  char buf[32];
  // Each field is at least two digits wide with a leading zero. A value over 99 prints in full,
  // and buf still holds the longest result.
  std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d", t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

std::string ReplyLineText(const std::string& seqText, const std::string& stamp,
                          const std::string& target, std::int32_t rttMs, std::int32_t ttl) {
  // A round trip of 0 ms or less reads "time<1ms". A positive one reads "time=12ms".
  std::string time = rttMs > 0 ? "=" + std::to_string(rttMs) : "<1";
  return seqText + ".   " + stamp + "  " + target + "  time" + time + "ms  TTL=" +
         std::to_string(ttl);
}

std::string FailureLineText(const std::string& seqText, const std::string& stamp,
                            const std::string& statusText) {
  return seqText + ".   " + stamp + "  " + statusText;
}

std::string EchoLineText(const std::string& seqText, const std::string& stamp,
                         const std::string& target, const EchoOutcome& outcome) {
  if (outcome.Replied()) return ReplyLineText(seqText, stamp, target, outcome.RoundTripMs, outcome.Ttl);
  return FailureLineText(seqText, stamp, EchoStatusText(outcome.Status));
}

std::string SessionHeaderText(const std::string& target, std::size_t payloadBytes) {
  return " \r\n    Pinging  " + target + "  with " + std::to_string(payloadBytes) +
         " bytes of data:\r\n      .";
}

std::string RotationHeaderText(std::size_t payloadBytes) {
  return "           Pinging  with -- " + std::to_string(payloadBytes) + " bytes :";
}

std::string UnknownHostLine(const std::string& target) { return "  Unknow  host  " + target + " ."; }

}  // namespace korvane
