#pragma once
// A sweep socket the test drives: it records every echo sent, answers with what the test
// queues, and its clock is the test's.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/echo_status.h"
#include "platform/net/arp_socket.h"
#include "platform/net/icmp_sweep_socket.h"
#include "platform/net/tcp_probe.h"

namespace korvane::testing {

// An address as the fake's tables key it, given as the address or as its IPv4 value in
// host order (0x0A000001 for 10.0.0.1).
struct AddressKey {
  AddressKey(const IpAddress& address) : Address(address) {}                   // NOLINT: implicit on purpose
  AddressKey(std::uint32_t hostOrder) : Address(IpAddress::V4(hostOrder)) {}  // NOLINT
  IpAddress Address;
  auto operator<=>(const AddressKey&) const = default;
};

struct FakeSweepState {
  struct Sent {
    IpAddress Address;
    std::uint16_t Sequence;
    std::int64_t AtNs;
  };
  std::int64_t nowNs = 1'000'000'000;
  std::vector<Sent> sent;
  std::deque<SweepHeard> queued;
  std::string openError;                             // non-empty: Open fails with it
  std::map<AddressKey, std::int32_t> sendErrors;  // address -> local error status
  int laterAfter = -1;                               // sends accepted before the queue is "full"
  // Answers every echo to these addresses with a reply, `replyAfterNs` after the send.
  std::map<AddressKey, std::int64_t> autoReply;
  // Answers every echo to these addresses at once with an ICMP error of this status.
  std::map<AddressKey, std::int32_t> autoError;
  // The clock runs by itself (the monotonic clock), for engines on their own timers.
  bool realClock = false;

  void Reply(const IpAddress& target, std::uint16_t seq, std::int64_t atNs, std::uint8_t ttl = 64) {
    queued.push_back({SweepHeard::Kind::Reply, target, seq, 0, ttl, atNs});
  }
  void Error(const IpAddress& target, std::uint16_t seq, std::int32_t status, std::int64_t atNs) {
    queued.push_back({SweepHeard::Kind::Error, target, seq, status, 0, atNs});
  }
  int SentTo(const AddressKey& address) const {
    int n = 0;
    for (const Sent& s : sent) n += s.Address == address.Address;
    return n;
  }
};

class FakeSweepSocket : public SweepSocket {
 public:
  explicit FakeSweepSocket(std::shared_ptr<FakeSweepState> state) : s_(std::move(state)) {}
  Status Open() override {
    if (!s_->openError.empty()) return Fail(s_->openError);
    return Ok();
  }
  int Descriptor() const override { return -1; }
  SweepSendResult Send(const IpAddress& address, std::uint16_t sequence) override {
    // As the ICMP socket: an address it cannot send to fails, and nothing goes out.
    if (!address.IsV4()) return {SweepSendResult::Kind::Failed, EchoStatus::GeneralFailure};
    if (s_->laterAfter >= 0 && static_cast<int>(s_->sent.size()) >= s_->laterAfter)
      return {SweepSendResult::Kind::Later, 0};
    if (auto e = s_->sendErrors.find(address); e != s_->sendErrors.end())
      return {SweepSendResult::Kind::Failed, e->second};
    s_->sent.push_back({address, sequence, NowNs()});
    if (auto r = s_->autoReply.find(address); r != s_->autoReply.end())
      s_->Reply(address, sequence, NowNs() + r->second);
    if (auto e = s_->autoError.find(address); e != s_->autoError.end())
      s_->Error(address, sequence, e->second, NowNs());
    return {};
  }
  bool Read(SweepHeard& heard) override {
    // Only what has arrived by now can be read.
    for (auto it = s_->queued.begin(); it != s_->queued.end(); ++it) {
      if (it->ArrivedNs > NowNs()) continue;
      heard = *it;
      s_->queued.erase(it);
      return true;
    }
    return false;
  }
  std::int64_t NowNs() const override {
    if (!s_->realClock) return s_->nowNs;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

 private:
  std::shared_ptr<FakeSweepState> s_;
};

// The link and the routers behind it, for the sweep's second look: which addresses
// answer ARP and how each TCP port answers. Shares the sweep state's clock.
struct FakeLinkState {
  std::shared_ptr<FakeSweepState> clock;
  bool arpOpenFails = false;
  // Addresses that answer an ARP request `arpReplyAfterNs` after it, with this MAC.
  std::map<AddressKey, std::array<std::uint8_t, 6>> arpAnswers;
  std::int64_t arpReplyAfterNs = 1'000'000;
  int arpReplyInterface = 2;  // the interface the replies come in on
  struct ArpSent {
    int Interface;
    IpAddress Target;
    std::int64_t AtNs;
  };
  std::vector<ArpSent> arpSent;
  std::deque<ArpHeard> arpQueued;
  // How a connect to ADDRESS:PORT ends, `tcpAfterNs` after it; absent: silence.
  struct TcpEnd {
    TcpAnswer Answer;
    std::int32_t Status = 0;
    std::int32_t Icmp = -1;
  };
  std::map<std::pair<AddressKey, std::uint16_t>, TcpEnd> tcpAnswers;
  std::int64_t tcpAfterNs = 2'000'000;
  struct TcpSent {
    IpAddress Target;
    std::uint16_t Port;
    std::int64_t AtNs;
  };
  std::vector<TcpSent> tcpSent;
  std::deque<TcpHeard> tcpQueued;
  std::vector<std::pair<std::int32_t, std::int32_t>> tcpDropped;  // (row, port index)

  int ArpTo(const AddressKey& a) const {
    int n = 0;
    for (const ArpSent& s : arpSent) n += s.Target == a.Address;
    return n;
  }
  int TcpTo(const AddressKey& a) const {
    int n = 0;
    for (const TcpSent& s : tcpSent) n += s.Target == a.Address;
    return n;
  }
};

class FakeArpSocket : public ArpSocket {
 public:
  explicit FakeArpSocket(std::shared_ptr<FakeLinkState> link) : l_(std::move(link)) {}
  Status Open() override {
    if (l_->arpOpenFails) return Fail("ARP requests need cap_net_raw");
    return Ok();
  }
  int Descriptor() const override { return -1; }
  SweepSendResult Send(int interfaceIndex, const IpAddress&, const IpAddress& target) override {
    const std::int64_t now = l_->clock->nowNs;
    l_->arpSent.push_back({interfaceIndex, target, now});
    if (auto a = l_->arpAnswers.find(target); a != l_->arpAnswers.end())
      l_->arpQueued.push_back({target, a->second, l_->arpReplyInterface, now + l_->arpReplyAfterNs});
    return {};
  }
  bool Read(ArpHeard& heard) override {
    for (auto it = l_->arpQueued.begin(); it != l_->arpQueued.end(); ++it) {
      if (it->ArrivedNs > l_->clock->nowNs) continue;
      heard = *it;
      l_->arpQueued.erase(it);
      return true;
    }
    return false;
  }

 private:
  std::shared_ptr<FakeLinkState> l_;
};

class FakeTcpProber : public TcpProber {
 public:
  explicit FakeTcpProber(std::shared_ptr<FakeLinkState> link) : l_(std::move(link)) {}
  Status Open() override { return Ok(); }
  int Descriptor() const override { return -1; }
  SweepSendResult Connect(std::int32_t row, std::int32_t portIndex, const IpAddress& address,
                          std::uint16_t port) override {
    const std::int64_t now = l_->clock->nowNs;
    l_->tcpSent.push_back({address, port, now});
    if (auto a = l_->tcpAnswers.find({AddressKey(address), port}); a != l_->tcpAnswers.end())
      l_->tcpQueued.push_back({row, portIndex, a->second.Answer, a->second.Status, a->second.Icmp, now + l_->tcpAfterNs});
    return {};
  }
  bool Read(TcpHeard& heard) override {
    for (auto it = l_->tcpQueued.begin(); it != l_->tcpQueued.end(); ++it) {
      if (it->ArrivedNs > l_->clock->nowNs) continue;
      heard = *it;
      l_->tcpQueued.erase(it);
      return true;
    }
    return false;
  }
  void Drop(std::int32_t row, std::int32_t portIndex) override { l_->tcpDropped.emplace_back(row, portIndex); }

 private:
  std::shared_ptr<FakeLinkState> l_;
};

}  // namespace korvane::testing
