// Lab UDP responders on a chosen address, for the worker's lookups:
//
//   lab-udp-responder nbstat ADDRESS MAC SECONDS
//       answers NetBIOS node status requests on port 137 with two names and the unit
//       ID MAC ("02-4B-56-00-13-7A"); prints "request" for each request it answers
//   lab-udp-responder dns-hold ADDRESS RELEASE_FILE SECONDS
//       receives DNS queries on port 53 and answers each with "no such name" only once
//       RELEASE_FILE exists, so a lookup stays pending as long as the test wants
//
// Ends after SECONDS, or on SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

bool ParseMac(const char* text, unsigned char mac[6]) {
  unsigned v[6];
  if (std::sscanf(text, "%2x-%2x-%2x-%2x-%2x-%2x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6) return false;
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<unsigned char>(v[i]);
  return true;
}

void Put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

void AddName(std::vector<unsigned char>& out, const char* name, unsigned char suffix, unsigned flags) {
  char padded[16];
  std::memset(padded, ' ', 15);
  std::memcpy(padded, name, std::strlen(name) < 15 ? std::strlen(name) : 15);
  padded[15] = static_cast<char>(suffix);
  out.insert(out.end(), padded, padded + 16);
  Put16(out, flags);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: lab-udp-responder nbstat ADDRESS MAC SECONDS | dns-hold ADDRESS RELEASE_FILE SECONDS\n",
               stderr);
    return 2;
  }
  const std::string mode = argv[1];
  const bool nbstat = mode == "nbstat";
  unsigned char mac[6] = {};
  if (nbstat && !ParseMac(argv[3], mac)) return 2;
  const long long deadline = NowMs() + std::atoll(argv[4]) * 1000;

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_port = htons(nbstat ? 137 : 53);
  if (fd < 0 || inet_pton(AF_INET, argv[2], &self.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
    std::perror("lab-udp-responder: bind");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  while (NowMs() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    unsigned char in[1500];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(fd, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 12) continue;
    std::vector<unsigned char> out(in, in + 2);  // the transaction id
    if (nbstat) {
      // A node status request: one question, name of 34 bytes, type NBSTAT.
      if (n < 12 + 34 + 4 || in[12] != 32 || in[12 + 33] != 0 || in[12 + 34] != 0 || in[12 + 35] != 0x21) continue;
      Put16(out, 0x8400);  // response, authoritative
      Put16(out, 0);
      Put16(out, 1);
      Put16(out, 0);
      Put16(out, 0);
      out.insert(out.end(), in + 12, in + 12 + 34);
      Put16(out, 0x21);
      Put16(out, 1);
      out.insert(out.end(), 4, 0);  // TTL
      std::vector<unsigned char> data;
      data.push_back(2);
      AddName(data, "KV-NAMED", 0x00, 0x0400);
      AddName(data, "KVLAB", 0x00, 0x8400);
      data.insert(data.end(), mac, mac + 6);
      data.insert(data.end(), 40, 0);  // the rest of the statistics
      Put16(out, static_cast<unsigned>(data.size()));
      out.insert(out.end(), data.begin(), data.end());
      std::printf("request\n");
      std::fflush(stdout);
    } else {
      struct stat st {};
      while (stat(argv[3], &st) != 0 && NowMs() < deadline) usleep(20000);
      Put16(out, 0x8183);  // response, recursion available, no such name
      out.insert(out.end(), in + 4, in + 12);
      out[6] = out[7] = 0;  // no answers
      out.insert(out.end(), in + 12, in + n);
    }
    sendto(fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
  close(fd);
  return 0;
}
