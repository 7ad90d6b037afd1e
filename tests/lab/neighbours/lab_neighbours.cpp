// Driver for the neighbour-table lab, run inside the lab's client namespace:
//   lab-neighbours dump [4|6]   one line per entry: ADDRESS DEVICE MAC STATE, the MAC as
//                               iproute2 prints it ("-" when the entry has none)
//   lab-neighbours resolve ADDRESS asks the kernel to resolve the address (IPv6 is refused)
// Exit status 1 with a message on standard error when the call fails.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/net/neighbour_table.h"

namespace {

// As iproute2 prints it: inet_ntop, which the lab compares against "ip neigh show".
std::string AddressText(const korvane::Neighbour& n) {
  char text[INET6_ADDRSTRLEN] = {};
  if (n.Address.IsV4()) {
    const in_addr a{htonl(n.Address.V4Value())};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
  } else {
    ::inet_ntop(AF_INET6, n.Address.V6Bytes().data(), text, sizeof text);
  }
  return text;
}

std::string MacText(const korvane::Neighbour& n) {
  if (n.LinkAddress.empty()) return "-";
  std::string mac;
  for (const std::uint8_t b : n.LinkAddress) {
    char pair[4];
    std::snprintf(pair, sizeof pair, mac.empty() ? "%02x" : ":%02x", b);
    mac += pair;
  }
  return mac;
}

int Dump(const std::string& which) {
  const korvane::NeighbourFamilies families = which == "4"   ? korvane::NeighbourFamilies::IPv4
                                              : which == "6" ? korvane::NeighbourFamilies::IPv6
                                                             : korvane::NeighbourFamilies::Both;
  const korvane::Result<std::vector<korvane::Neighbour>> table = korvane::ReadNeighbourTable(families);
  if (!table) {
    std::fprintf(stderr, "%s\n", table.error().c_str());
    return 1;
  }
  for (const korvane::Neighbour& n : *table)
    std::printf("%s %s %s %s\n", AddressText(n).c_str(), n.InterfaceName.c_str(), MacText(n).c_str(),
                korvane::NeighbourStateName(n.State));
  return 0;
}

int Resolve(const char* text) {
  const std::optional<korvane::IpAddress> address = korvane::ParseIpAddress(text);
  if (!address) {
    std::fprintf(stderr, "not an address: %s\n", text);
    return 2;
  }
  const korvane::Status status = korvane::ResolveNeighbour(*address);
  if (!status) {
    std::fprintf(stderr, "%s\n", status.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "dump") return Dump(argc > 2 ? argv[2] : "");
  if (command == "resolve" && argc == 3) return Resolve(argv[2]);
  std::fprintf(stderr, "usage: lab-neighbours dump [4|6] | resolve ADDRESS\n");
  return 2;
}
