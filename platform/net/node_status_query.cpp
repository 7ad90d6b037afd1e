#include "platform/net/node_status_query.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/node_status.h"

namespace korvane {
namespace {

long long NowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Closes the descriptor on every way out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// A transaction identifier that differs between workers and between their queries.
std::uint16_t TransactionId() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  const auto pid = static_cast<std::uint32_t>(::getpid());
  return static_cast<std::uint16_t>(pid * 2654435761u ^ static_cast<std::uint32_t>(ts.tv_nsec));
}

}  // namespace

std::string QueryAdapterMac(const IpAddress& address, int waitMs) {
  if (!address.IsV4() || address.V4Value() == 0) return {};
  Fd sock{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0) return {};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(NodeStatusPort);
  to.sin_addr.s_addr = htonl(address.V4Value());
  // Connected: the kernel passes on only datagrams from that address and port, and a
  // host without a NetBIOS service answers at once with a refusal.
  if (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return {};
  const std::uint16_t id = TransactionId();
  const std::vector<std::uint8_t> request = BuildNodeStatusRequest(id);
  if (::send(sock.fd, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) return {};

  const long long deadline = NowMs() + waitMs;
  std::uint8_t reply[1500];  // one Ethernet frame; an answer that is cut is not well-formed
  for (;;) {
    const long long left = deadline - NowMs();
    if (left <= 0) return {};
    pollfd p{sock.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return {};
    const ssize_t got = ::recv(sock.fd, reply, sizeof reply, MSG_DONTWAIT | MSG_TRUNC);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return {};  // ECONNREFUSED: nothing listens on the NetBIOS port
    }
    if (static_cast<std::size_t>(got) > sizeof reply) continue;
    if (std::optional<std::string> mac = NodeStatusMac(reply, static_cast<std::size_t>(got), id)) return *mac;
  }
}

}  // namespace korvane
