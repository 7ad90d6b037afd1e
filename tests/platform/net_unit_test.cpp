// Tests of the ICMP probe and the resolver that need no privileges and no lab. Echoes go
// to 127.0.0.1 only, and only when a socket kind is usable here (skipped otherwise).
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/address_rules.h"
#include "core/echo_status.h"
#include "platform/net/icmp_echo.h"
#include "platform/net/icmp_socket.h"
#include "platform/net/node_status_query.h"
#include "platform/net/resolver.h"

namespace korvane {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

constexpr int kSeccompUnavailable = 77;

const IpAddress kLoopback = IpAddress::V4(0x7F000001u);

// Runs `body` in a child process in which any attempt to open a socket or send on one
// kills the process. Returns the child's wait status. `body` returns true on success.
int RunWithoutNetwork(const std::function<bool()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendto, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendmsg, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
      _exit(kSeccompUnavailable);
    _exit(body() ? 0 : 1);  // _exit: no sanitizer exit work under the filter
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Asserts that `body` passed and touched no socket; skips where the filter cannot be set.
#define EXPECT_NO_NETWORK(body)                                                          \
  do {                                                                                   \
    if (kAuditArch == 0) GTEST_SKIP() << "no seccomp architecture constant for this CPU"; \
    int st_ = RunWithoutNetwork(body);                                                   \
    if (WIFEXITED(st_) && WEXITSTATUS(st_) == kSeccompUnavailable)                       \
      GTEST_SKIP() << "seccomp filters are not available here";                          \
    EXPECT_FALSE(WIFSIGNALED(st_)) << "the code opened or sent on a socket (signal "     \
                                   << WTERMSIG(st_) << ")";                              \
    EXPECT_TRUE(WIFEXITED(st_) && WEXITSTATUS(st_) == 0) << "the checks in the child failed"; \
  } while (0)

TEST(NoNetworkGuard, CatchesASocketCall) {
  // The guard itself must notice a socket, or the tests below would prove nothing.
  if (kAuditArch == 0) GTEST_SKIP() << "no seccomp architecture constant for this CPU";
  int st = RunWithoutNetwork([] {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    return fd < 0;
  });
  if (WIFEXITED(st) && WEXITSTATUS(st) == kSeccompUnavailable) GTEST_SKIP() << "seccomp unavailable";
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(WTERMSIG(st), SIGSYS);
}

// A record with recognisable values in every field, to see what an echo changed.
std::unique_ptr<EchoReplyBuffer> MarkedRecord() {
  auto r = std::make_unique<EchoReplyBuffer>();
  r->Address = 0x01020304;
  r->Status = 4242;
  r->RoundTripTime = 777;
  r->RoundTripMicros = 777123;
  r->DataSize = 555;
  r->Ttl = 99;
  r->Tos = 7;
  r->Data.fill(0x5A);
  return r;
}

bool OnlyStatusChanged(const EchoReplyBuffer& r, std::int32_t status) {
  auto m = MarkedRecord();
  return r.Status == status && r.Address == m->Address && r.RoundTripTime == m->RoundTripTime &&
         r.RoundTripMicros == m->RoundTripMicros &&
         r.DataSize == m->DataSize && r.Ttl == m->Ttl && r.Tos == m->Tos && r.Data == m->Data;
}

// Text that is no address is refused where it is read, so it never reaches an echo.
TEST(IcmpEchoProbe, TextThatIsNotAnAddressIsRefusedAtTheEdge) {
  const std::vector<std::string> texts = {
      "1.2.3.300", "255.255.255.255", "host.example", "", "1.2.3", "1.2.3.4.5", "1..2.3",
      "010.0.0.256", "0x7f.0.0.1", "-1.2.3.4", "1.2.3.4x", std::string("127.0.0.1\0", 10), "::1::", "[::1]"};
  for (const auto& text : texts) EXPECT_FALSE(TargetAddressOfEitherFamily(text)) << "[" << text << "]";
}

// An address the probe cannot serve (the IPv6 unspecified address, which Linux would take
// for the loopback; a mapped IPv4 address) gives -1 and sends nothing, through either
// call. (A zone that names no interface does too, below: looking the name up takes a
// socket of its own.)
TEST(IcmpEchoProbe, AnAddressItCannotServeGivesMinusOneAndSendsNothing) {
  const std::vector<std::string> texts = {"::", "::ffff:127.0.0.1"};
  EXPECT_NO_NETWORK([&] {
    bool ok = true;
    for (IcmpSocketKind kind : {IcmpSocketKind::Auto, IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
      IcmpEchoProbe probe(kind);
      for (const auto& text : texts) {
        const IpAddress address = ParseIpv6(text).value();
        auto record = MarkedRecord();
        std::int32_t status = probe.SendEcho(address, "abc", 500, *record);
        auto record2 = MarkedRecord();
        std::int32_t status2 = SendIcmpEcho(address, "abc", 3, 500, *record2, kind);
        if (status != EchoStatus::BadAddress || !OnlyStatusChanged(*record, EchoStatus::BadAddress) ||
            status2 != EchoStatus::BadAddress || !OnlyStatusChanged(*record2, EchoStatus::BadAddress)) {
          std::fprintf(stderr, "address '%s' gave %d and %d\n", text.c_str(), status, status2);
          ok = false;
        }
      }
    }
    return ok;
  });
}

TEST(IcmpEchoProbe, PayloadBeyondTheLimitIsRefusedBeforeAnySocket) {
  EXPECT_NO_NETWORK([] {
    std::vector<char> big(MaxEchoPayload + 1, 'X');
    auto record = MarkedRecord();
    std::int32_t a = SendIcmpEcho(kLoopback, big.data(), big.size(), 500, *record);
    bool ok = a == EchoStatus::PacketTooBig && OnlyStatusChanged(*record, EchoStatus::PacketTooBig);
    auto record2 = MarkedRecord();
    std::int32_t b = SendIcmpEcho(kLoopback, nullptr, 10, 500, *record2);
    ok = ok && b == EchoStatus::GeneralFailure && OnlyStatusChanged(*record2, EchoStatus::GeneralFailure);
    return ok;
  });
}

bool CanOpen(IcmpSocketKind kind) {
  auto open = [](int type) {
    int fd = socket(AF_INET, type, IPPROTO_ICMP);
    if (fd >= 0) close(fd);
    return fd >= 0;
  };
  switch (kind) {
    case IcmpSocketKind::Datagram: return open(SOCK_DGRAM);
    case IcmpSocketKind::Raw: return open(SOCK_RAW);
    default: return open(SOCK_DGRAM) || open(SOCK_RAW);
  }
}

const char* KindName(IcmpSocketKind kind) {
  return kind == IcmpSocketKind::Raw ? "raw" : kind == IcmpSocketKind::Datagram ? "datagram" : "auto";
}

TEST(IcmpUnavailableReason, IsEmptyExactlyWhenTheSocketOpens) {
  for (IcmpSocketKind kind : {IcmpSocketKind::Auto, IcmpSocketKind::Datagram, IcmpSocketKind::Raw}) {
    SCOPED_TRACE(KindName(kind));
    std::string reason = IcmpUnavailableReason(kind);
    if (CanOpen(kind)) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_EQ(reason.rfind("Korvane cannot open ", 0), 0u) << reason;
      EXPECT_EQ(reason.back(), '.');
      if (kind != IcmpSocketKind::Raw) {
        EXPECT_NE(reason.find("ping_group_range"), std::string::npos) << reason;
      }
      if (kind != IcmpSocketKind::Datagram) {
        EXPECT_NE(reason.find("CAP_NET_RAW"), std::string::npos) << reason;
      }
    }
  }
}

// Raw sockets kept at start (as a program with a file capability does before giving it
// up) are all the raw sockets there are afterwards: handed out one at a time, refused
// with EPERM once all are out, taken back on close, and they carry echoes. In a child
// process, because keeping changes how this process opens raw sockets for good.
TEST(RawIcmpReserve, HandsOutOnlyWhatWasKept) {
  if (!CanOpen(IcmpSocketKind::Raw)) GTEST_SKIP() << "raw ICMP sockets need root or CAP_NET_RAW";
  EXPECT_EXIT(
      {
        int failed = 0;
        const auto check = [&failed](bool good, int code) { failed = failed ? failed : (good ? 0 : code); };
        const int a = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        const int b = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        KeepRawIcmpSocket(a, AF_INET);
        KeepRawIcmpSocket(b, AF_INET);
        const int first = OpenRawIcmpSocket(SOCK_CLOEXEC);
        const int second = OpenRawIcmpSocket(SOCK_CLOEXEC | SOCK_NONBLOCK);
        check((first == a || first == b) && (second == a || second == b) && first != second, 10);
        errno = 0;
        check(OpenRawIcmpSocket(SOCK_CLOEXEC) == -1 && errno == EPERM, 11);
        check(OpenRawIcmpSocket(SOCK_CLOEXEC, AF_INET6) == -1, 12);  // none kept for IPv6
        CloseIcmpSocket(second);
        check(OpenRawIcmpSocket(SOCK_CLOEXEC) == second, 13);
        CloseIcmpSocket(second);
        CloseIcmpSocket(first);
        // A probe asked for a raw socket gets a kept one, and its echo comes back.
        IcmpEchoProbe probe(IcmpSocketKind::Raw);
        auto record = MarkedRecord();
        check(probe.SendEcho(kLoopback, "kept", 2000, *record) == EchoStatus::Success, 14);
        check(probe.SocketToWatch() == a || probe.SocketToWatch() == b, 15);
        std::_Exit(failed);
      },
      ::testing::ExitedWithCode(0), "");
}

int DefaultTtl() {
  std::ifstream in("/proc/sys/net/ipv4/ip_default_ttl");
  int ttl = -1;
  in >> ttl;
  return ttl;
}

std::string PatternPayload(std::size_t size, unsigned seed) {
  std::string p(size, '\0');
  for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<char>((i * 31 + seed * 17) & 0xFF);
  return p;
}

class LoopbackEcho : public ::testing::TestWithParam<IcmpSocketKind> {
 protected:
  void SetUp() override {
    if (!CanOpen(GetParam())) GTEST_SKIP() << KindName(GetParam()) << " ICMP socket not available here";
  }
};

TEST_P(LoopbackEcho, ReplyCarriesTheDataBackWithTheLocalTtl) {
  IcmpEchoProbe probe(GetParam());
  const int ttl = DefaultTtl();
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{56}, std::size_t{1472},
                           std::size_t{1473}, MaxEchoPayload}) {
    SCOPED_TRACE(size);
    std::string payload = PatternPayload(size, static_cast<unsigned>(size));
    auto record = MarkedRecord();
    ASSERT_EQ(probe.SendEcho(kLoopback, payload, 2000, *record), EchoStatus::Success);
    EXPECT_EQ(record->Status, EchoStatus::Success);
    EXPECT_EQ(record->Address, 0x7F000001u);
    EXPECT_EQ(record->DataSize, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->Data.data()), record->DataSize), payload);
    EXPECT_EQ(int{record->Ttl}, ttl);
    EXPECT_LT(record->RoundTripTime, 2000u);
    // The finer time is the same reading: its whole milliseconds are the coarse field.
    EXPECT_EQ(record->RoundTripMicros / 1000, record->RoundTripTime);
    EXPECT_GT(record->RoundTripMicros, 0u);
  }
}

TEST_P(LoopbackEcho, ConcurrentEchoesEachGetTheirOwnReply) {
  constexpr int kThreads = 4;
  constexpr int kEchoes = 40;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      IcmpEchoProbe probe(GetParam());
      auto record = std::make_unique<EchoReplyBuffer>();
      for (int i = 0; i < kEchoes; ++i) {
        // Sizes and bytes differ per thread and echo, so a borrowed reply cannot pass.
        std::string payload = PatternPayload(20 + t * 8 + i % 3, static_cast<unsigned>(t * 1000 + i));
        std::int32_t status = probe.SendEcho(kLoopback, payload, 2000, *record);
        std::string back(reinterpret_cast<const char*>(record->Data.data()), record->DataSize);
        if (status != EchoStatus::Success || back != payload) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// One echo in the form that waits in the caller's loop, the loop being a poll here.
std::int32_t InLoopEcho(EchoProbe& probe, const std::string& payload, EchoReplyBuffer& record) {
  if (!probe.BeginEcho(IpAddress::V4(0x7F000001), payload, 2000, record)) return record.Status;  // at once
  for (int i = 0; i < 40; ++i) {
    pollfd p{probe.SocketToWatch(), POLLIN, 0};
    if (::poll(&p, 1, 50) > 0 && probe.ReadEcho(record)) return record.Status;
    if (probe.ExpireEcho(record) == 0) return record.Status;
  }
  return -1;
}

std::string EchoedData(const EchoReplyBuffer& record) {
  return std::string(reinterpret_cast<const char*>(record.Data.data()), record.DataSize);
}

// The form that waits in the caller's loop keeps one socket from echo to echo and takes
// only its own answer: a raw socket also sees the replies to another probe's echoes,
// which are queued when the next echo goes out.
TEST_P(LoopbackEcho, EchoesInTheCallersLoopKeepTheirSocketAndTakeOnlyTheirOwnAnswer) {
  IcmpEchoProbe probe(GetParam()), other(GetParam());
  EchoProbe* inLoop = &probe;
  auto record = std::make_unique<EchoReplyBuffer>();
  ASSERT_EQ(InLoopEcho(*inLoop, "first echo", *record), EchoStatus::Success);
  EXPECT_EQ(EchoedData(*record), "first echo");
  const int fd = inLoop->SocketToWatch();
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 3; ++i) {
    auto foreign = std::make_unique<EchoReplyBuffer>();
    ASSERT_EQ(other.SendEcho(kLoopback, "another probe's echo", 2000, *foreign), EchoStatus::Success);
  }
  ASSERT_EQ(InLoopEcho(*inLoop, "second, longer echo", *record), EchoStatus::Success);
  EXPECT_EQ(EchoedData(*record), "second, longer echo");
  EXPECT_EQ(inLoop->SocketToWatch(), fd);
  // The blocking form uses the same socket and still gets its own reply.
  EXPECT_EQ(probe.SendEcho(kLoopback, "third", 2000, *record), EchoStatus::Success);
  EXPECT_EQ(EchoedData(*record), "third");
  EXPECT_EQ(inLoop->SocketToWatch(), fd);
}

TEST(IcmpEchoProbe, AZoneThatNamesNoInterfaceGivesMinusOne) {
  for (IcmpSocketKind kind : {IcmpSocketKind::Auto, IcmpSocketKind::Raw}) {
    IcmpEchoProbe probe(kind);
    auto record = MarkedRecord();
    EXPECT_EQ(probe.SendEcho(ParseIpv6("fe80::1%nosuchif0").value(), "abc", 500, *record), EchoStatus::BadAddress);
    EXPECT_TRUE(OnlyStatusChanged(*record, EchoStatus::BadAddress));
  }
}

TEST(IcmpEchoProbe, InLoopEchoToAnAddressItCannotServeEndsAtOnce) {
  EXPECT_NO_NETWORK([] {
    IcmpEchoProbe probe;
    auto record = MarkedRecord();
    bool out = probe.BeginEcho(ParseIpAddress("::").value(), "abc", 500, *record);
    return !out && OnlyStatusChanged(*record, EchoStatus::BadAddress);
  });
}

// The time-out is counted from the send: not yet due just after it, due once it passed.
TEST_P(LoopbackEcho, InLoopEchoExpiresOnlyAfterItsTimeOut) {
  IcmpEchoProbe probe(GetParam());
  auto record = std::make_unique<EchoReplyBuffer>();
  probe.BeginEcho(IpAddress::V4(0x7F000001), "x", 50, *record);
  const std::int32_t left = probe.ExpireEcho(*record);
  EXPECT_GT(left, 0);
  EXPECT_LE(left, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(probe.ExpireEcho(*record), 0);
  EXPECT_EQ(record->Status, EchoStatus::TimedOut);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoopbackEcho,
                         ::testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw, IcmpSocketKind::Auto),
                         [](const auto& info) { return std::string(KindName(info.param)); });

// The same over IPv6 to ::1: the hop limit of the reply takes the TTL's place.
class LoopbackEcho6 : public ::testing::TestWithParam<IcmpSocketKind> {
 protected:
  void SetUp() override {
    const int type = GetParam() == IcmpSocketKind::Raw ? SOCK_RAW : SOCK_DGRAM;
    const int fd = socket(AF_INET6, type, IPPROTO_ICMPV6);
    if (fd < 0 && GetParam() == IcmpSocketKind::Auto && socket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6) >= 0) return;
    if (fd < 0) GTEST_SKIP() << KindName(GetParam()) << " ICMPv6 socket not available here";
    close(fd);
    std::ifstream lo("/proc/sys/net/ipv6/conf/lo/disable_ipv6");
    int disabled = 1;
    if (!(lo >> disabled) || disabled) GTEST_SKIP() << "IPv6 is off on the loopback here";
  }
};

int LoopbackHopLimit() {
  std::ifstream in("/proc/sys/net/ipv6/conf/lo/hop_limit");
  int hops = -1;
  in >> hops;
  return hops;
}

TEST_P(LoopbackEcho6, ReplyCarriesTheDataBackWithTheHopLimit) {
  IcmpEchoProbe probe(GetParam());
  const IpAddress loopback6 = ParseIpAddress("::1").value();
  for (std::size_t size : {std::size_t{0}, std::size_t{56}, std::size_t{1452}, MaxEchoPayload}) {
    SCOPED_TRACE(size);
    const std::string payload = PatternPayload(size, static_cast<unsigned>(size) + 3);
    auto record = MarkedRecord();
    ASSERT_EQ(probe.SendEcho(loopback6, payload, 2000, *record), EchoStatus::Success);
    EXPECT_EQ(record->DataSize, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->Data.data()), record->DataSize), payload);
    EXPECT_EQ(int{record->Ttl}, LoopbackHopLimit());
    EXPECT_EQ(record->Icmp, -1);
    EXPECT_EQ(record->RoundTripMicros / 1000, record->RoundTripTime);
  }
  // The same probe follows its target from one family to the other and back.
  for (const IpAddress& target : {kLoopback, loopback6, kLoopback}) {
    auto record = MarkedRecord();
    ASSERT_EQ(probe.SendEcho(target, "both", 2000, *record), EchoStatus::Success) << target.ToString();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->Data.data()), record->DataSize), "both");
  }
  // In the caller's loop too.
  auto record = MarkedRecord();
  if (probe.BeginEcho(loopback6, "loop", 2000, *record)) {
    for (int i = 0; i < 200 && !probe.ReadEcho(*record); ++i) {
      pollfd p{probe.SocketToWatch(), POLLIN, 0};
      poll(&p, 1, 10);
    }
  }
  EXPECT_EQ(record->Status, EchoStatus::Success);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->Data.data()), record->DataSize), "loop");
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoopbackEcho6,
                         ::testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw, IcmpSocketKind::Auto),
                         [](const auto& info) { return std::string(KindName(info.param)); });

bool HostsFileNamesLocalhost() {
  std::ifstream in("/etc/hosts");
  std::string line;
  const std::regex entry(R"(^\s*127\.0\.0\.1\s+(.*\s)?localhost(\s.*)?$)");
  while (std::getline(in, line))
    if (std::regex_match(line, entry)) return true;
  return false;
}

TEST(ResolveIPv4, LocalhostFromTheHostsFile) {
  // Only from the hosts file: a name that would go to DNS has no place in this test.
  if (!HostsFileNamesLocalhost()) GTEST_SKIP() << "/etc/hosts does not map localhost to 127.0.0.1";
  EXPECT_EQ(ResolveIPv4("localhost"), IpAddress::V4(0x7F000001u));
}

TEST(ResolveIPv4, EmptyNameGivesTheLocalAddress) {
  const std::optional<IpAddress> local = ResolveIPv4("");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(*local, LocalIPv4Address());
  // An address an echo can go to, which reads back from its text.
  EXPECT_EQ(TargetAddress(local->ToString()), local) << local->ToString();
}

TEST(ResolveIPv4, DottedTextIsReadAsDecimalWithoutAnyLookup) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"192.0.2.7", "192.0.2.7"},   {"010.001.000.001", "10.1.0.1"}, {"  10.1.2.3 ", "10.1.2.3"},
      {"1.2.3.300", ""},            {"1.2.3", ""},                   {"1..2.3", ""},
      {"1.2.3.4.5", ""},            {std::string("localhost\0.example", 18), ""},
      {"255.255.255.255", "255.255.255.255"},                          {"0.0.0.0", "0.0.0.0"},
  };
  EXPECT_NO_NETWORK([&] {
    bool ok = true;
    for (const auto& c : cases) {
      const std::optional<IpAddress> address = ResolveIPv4(c.text);
      const std::string got = address ? address->ToString() : "";
      if (got != c.expected) {
        std::fprintf(stderr, "'%s' gave '%s', expected '%s'\n", c.text.c_str(), got.c_str(), c.expected.c_str());
        ok = false;
      }
    }
    return ok;
  });
}

// Text with a colon is an IPv6 address, read without a lookup; the family asked for
// holds, for literals and dotted text alike.
TEST(ResolveHost, LiteralsOfEitherFamilyAndTheFamilyAsked) {
  using F = AddressFamilyChoice;
  struct Case {
    std::string text;
    F family;
    std::string expected;  // empty: none
  };
  const std::vector<Case> cases = {
      {"::1", F::Any, "::1"},
      {"::1", F::V6, "::1"},
      {"::1", F::V4, ""},
      {"FD77:1:0::1", F::Any, "fd77:1::1"},
      {"fe80::1%lo", F::Any, "fe80::1%lo"},
      {"fe80::1%nosuchif0", F::Any, ""},  // a zone must name an interface
      {"1::2::3", F::Any, ""},
      {"::ffff:1.2.3.4", F::Any, ""},      // an IPv4 address in disguise
      {"[::1]", F::Any, ""},
      {"10.1.2.3", F::Any, "10.1.2.3"},
      {"010.001.000.001", F::V4, "10.1.0.1"},
      {"10.1.2.3", F::V6, ""},             // a dotted address is no IPv6 one
      {"", F::V6, ""},
  };
  for (const auto& c : cases) {
    const std::optional<IpAddress> address = ResolveHost(c.text, c.family);
    EXPECT_EQ(address ? address->ToString() : "", c.expected) << "'" << c.text << "'";
  }
  EXPECT_TRUE(SystemResolver(F::V4).IPv4Allowed());
  EXPECT_FALSE(SystemResolver(F::V6).IPv4Allowed());
}

TEST(ReverseName, AZoneOfNoInterfaceGivesEmptyWithoutALookup) {
  // Interface 0 is none: the link-local address is nowhere, so nothing is asked.
  EXPECT_NO_NETWORK([] { return ReverseName(ParseIpv6("fe80::1%0").value()).empty(); });
}

TEST(QueryAdapterMac, AnIPv6OrTheNullAddressGivesEmptyWithoutSending) {
  EXPECT_NO_NETWORK([] {
    return QueryAdapterMac(ParseIpv6("::ffff:127.0.0.1").value(), 50).empty() &&
           QueryAdapterMac(ParseIpv6("fe80::1%lo").value(), 50).empty() &&
           QueryAdapterMac(IpAddress::V4(0), 50).empty();
  });
}

TEST(LocalIPv4Address, IsAnIPv4AddressOfThisMachine) {
  const IpAddress local = LocalIPv4Address();
  ASSERT_TRUE(local.IsV4()) << local.ToString();
  EXPECT_EQ(TargetAddress(local.ToString()), local) << local.ToString();
  // Whatever it is, it must be an address this machine can bind to.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(local.V4Value());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << local.ToString();
  close(fd);
}

}  // namespace
}  // namespace korvane
