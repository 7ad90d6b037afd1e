// lab-echo: sends ICMP echoes through the probe and prints one line per echo, so the
// namespace lab can check what the probe reports.
//
//   lab-echo [--kind auto|dgram|raw] [--timeout MS] [--size N] [--reason] ADDRESS...
//
// Each ADDRESS gets one echo, in order, all through the same reply record (as the
// ping window does), so a later line also shows what an echo left in the record.
// Line: status=<code> text=<status text> from=<address> rtt=<ms> ttl=<n> bytes=<n>
//       data=same|different|none elapsed=<ms>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/address_rules.h"
#include "core/echo_status.h"
#include "platform/net/icmp_echo.h"

namespace {

int Usage() {
  std::fputs("usage: lab-echo [--kind auto|dgram|raw] [--timeout MS] [--size N] [--reason] ADDRESS...\n",
             stderr);
  return 2;
}

bool ParseNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || end == text || *end || v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using korvane::IcmpSocketKind;
  IcmpSocketKind kind = IcmpSocketKind::Auto;
  long timeout = 1000, size = 32;
  bool reason = false;
  std::vector<std::string> targets;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--kind" && i + 1 < argc) {
      std::string k = argv[++i];
      if (k == "auto") kind = IcmpSocketKind::Auto;
      else if (k == "dgram") kind = IcmpSocketKind::Datagram;
      else if (k == "raw") kind = IcmpSocketKind::Raw;
      else return Usage();
    } else if (a == "--timeout" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], 0, 600000, timeout)) return Usage();
    } else if (a == "--size" && i + 1 < argc) {
      // Sizes past the limit are allowed on purpose: the probe must refuse them itself.
      if (!ParseNumber(argv[++i], 0, 100000, size)) return Usage();
    } else if (a == "--reason") {
      reason = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return Usage();
    } else {
      targets.push_back(a);
    }
  }
  if (targets.empty() && !reason) return Usage();

  korvane::IcmpEchoProbe probe(kind);
  if (reason) std::printf("reason=%s\n", probe.UnavailableReason().c_str());

  // Varied bytes, so a reply that carries someone else's data shows up as "different".
  std::string payload(static_cast<std::size_t>(size), '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('A' + (i * 7 + size) % 26);

  auto record = std::make_unique<korvane::EchoReplyBuffer>();
  for (const std::string& target : targets) {
    const auto start = std::chrono::steady_clock::now();
    // The target is read here, at the edge; text that is no address sends nothing.
    const std::optional<korvane::IpAddress> address = korvane::TargetAddressOfEitherFamily(target);
    std::int32_t status = korvane::EchoStatus::BadAddress;
    if (address)
      status = probe.SendEcho(*address, payload, static_cast<std::int32_t>(timeout), *record);
    else
      record->Status = status;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start).count();
    const char* data = "none";
    if (status == korvane::EchoStatus::Success)
      data = record->DataSize == payload.size() &&
                     std::memcmp(record->Data.data(), payload.data(), payload.size()) == 0
                 ? "same"
                 : "different";
    std::printf("status=%d text=%s from=%s rtt=%u ttl=%u bytes=%u data=%s elapsed=%lld\n", status,
                korvane::EchoStatusText(status).c_str(), korvane::DottedText(record->Address).c_str(),
                record->RoundTripTime, unsigned{record->Ttl}, unsigned{record->DataSize}, data,
                static_cast<long long>(elapsed));
    std::fflush(stdout);
  }
  return 0;
}
