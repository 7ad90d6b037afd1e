// lab-resolve: prints what the resolver answers, for the namespace lab.
//
//   lab-resolve NAME            -> address=<dotted text or empty>
//   lab-resolve --reverse ADDR  -> name=<reverse name or empty; empty for text that is no address>
//   lab-resolve --local         -> local=<this computer's address>
#include <cstdio>
#include <optional>
#include <string>

#include "core/address_rules.h"
#include "platform/net/resolver.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--local") {
    std::printf("local=%s\n", korvane::LocalIPv4Address().ToString().c_str());
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--reverse") {
    const std::optional<korvane::IpAddress> address = korvane::TargetAddressOfEitherFamily(argv[2]);
    std::printf("name=%s\n", address ? korvane::ReverseName(*address).c_str() : "");
    return 0;
  }
  if (argc == 2 && argv[1][0] != '-') {
    const std::optional<korvane::IpAddress> address = korvane::ResolveIPv4(argv[1]);
    std::printf("address=%s\n", address ? address->ToString().c_str() : "");
    return 0;
  }
  std::fputs("usage: lab-resolve NAME | --reverse ADDRESS | --local\n", stderr);
  return 2;
}
