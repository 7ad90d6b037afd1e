// lab-resolve: prints what the resolver answers, for the namespace lab.
//
//   lab-resolve NAME            -> address=<dotted text or empty>
//   lab-resolve --reverse ADDR  -> name=<reverse name or empty>
//   lab-resolve --local         -> local=<this computer's address>
#include <cstdio>
#include <string>

#include "platform/net/resolver.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--local") {
    std::printf("local=%s\n", korvane::LocalIPv4Address().c_str());
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--reverse") {
    std::printf("name=%s\n", korvane::ReverseName(argv[2]).c_str());
    return 0;
  }
  if (argc == 2 && argv[1][0] != '-') {
    std::printf("address=%s\n", korvane::ResolveIPv4(argv[1]).c_str());
    return 0;
  }
  std::fputs("usage: lab-resolve NAME | --reverse ADDRESS | --local\n", stderr);
  return 2;
}
