#pragma once
// Fakes for engine tests: an echo that answers what the test scripts, a resolver with a
// fixed table, and a view that records what it is told. The echo and the lookup can be
// held at a gate until the test lets them through.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/engine/session_view.h"
#include "platform/net/echo_probe.h"

namespace korvane::testing {

// Holds the calls that enter it while the test says so. A call waits at most 10 s, so a
// failed test never hangs the suite.
class Gate {
 public:
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
    passes_ = 0;
  }
  void Pass(int n = 1) {  // lets n held calls through
    std::lock_guard<std::mutex> lock(mutex_);
    passes_ += n;
    changed_.notify_all();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  int Waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }
  // True once `n` calls are held here; false if that does not happen within 10 s.
  bool AwaitWaiting(int n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_ == n; });
  }
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();  // for AwaitWaiting
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !holding_ || passes_ > 0; });
    if (holding_ && passes_ > 0) --passes_;
    --waiting_;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  int passes_ = 0, waiting_ = 0;
};

struct ScriptedEcho {
  std::int32_t status = 0;
  std::uint32_t rtt = 0;
  std::uint8_t ttl = 64;
  std::uint32_t micros = 0;  // finer time; 0: rtt whole milliseconds
};

// Holds echoes unanswered while the test says so. Everything happens on the session's
// thread: an echo held here simply stays out until the gate lets its answer go.
class EchoGate {
 public:
  void Hold() {
    holding_ = true;
    passes_ = 0;
  }
  void Pass(int n = 1) {  // lets n echoes through, the one held now first
    passes_ += n;
    Release();
  }
  void Open() {
    holding_ = false;
    Release();
  }
  int Waiting() const { return held_ ? 1 : 0; }

 private:
  friend class FakeProbe;
  // True when echo `number`, just sent, may be answered now; else it is held.
  bool Admit(int number) {
    held_.reset();  // an echo still held belonged to a session that has gone
    if (!holding_) return true;
    if (passes_ > 0) {
      --passes_;
      return true;
    }
    held_ = number;
    return false;
  }
  void Release() {
    if (!held_ || (holding_ && passes_ == 0)) return;
    if (holding_) --passes_;
    const int number = *held_;
    held_.reset();
    if (answer_) answer_(number);
  }

  bool holding_ = false;
  int passes_ = 0;
  std::optional<int> held_;
  std::function<void(int)> answer_;
};

// An echo of the form the real probe has: sent, then its answer read when the watched
// socket becomes readable. The socket is one end of a socket pair; the answer to echo n
// (1 = the first this probe sent) is a datagram carrying n, written at once or when the
// gate lets it go. An echo scripted as timed out gets no answer and ends when the
// session's time-out asks ExpireEcho once its deadline on `clock` has passed; one
// scripted as BadAddress ends at once, as a text that is no address does.
class FakeProbe : public EchoProbe {
 public:
  FakeProbe() {
    ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_);
    gate.answer_ = [this](int number) { Answer(number); };
  }
  ~FakeProbe() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  FakeProbe(const FakeProbe&) = delete;
  FakeProbe& operator=(const FakeProbe&) = delete;

  std::deque<ScriptedEcho> script;      // consumed one per echo
  ScriptedEcho fallback{0, 1, 64};      // when the script is empty
  std::vector<std::string> addresses;   // what each echo was sent to
  std::vector<std::size_t> payloadSizes;
  std::vector<std::int32_t> timeouts;
  std::string unavailable;
  // Milliseconds for the echoes' deadlines: the steady clock, or the one a test moves.
  std::function<std::int64_t()> clock = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  int begun = 0, reads = 0;
  // Echoes sent and neither answered nor expired; the most there ever were at once.
  int outstanding = 0, maxOutstanding = 0;
  EchoGate gate;  // an echo's answer waits here while the test holds it

  // Writes the answer to echo `number`, as a late or duplicate reply would come.
  void Answer(int number) { ::send(fds_[1], &number, sizeof number, 0); }

  bool BeginEcho(const IpAddress& address, const std::string& payload, std::int32_t timeoutMs,
                 EchoReplyBuffer& record) override {
    const int number = ++begun;
    addresses.push_back(address.ToString());
    payloadSizes.push_back(payload.size());
    timeouts.push_back(timeoutMs);
    current_ = fallback;
    if (!script.empty()) {
      current_ = script.front();
      script.pop_front();
    }
    if (current_.status == EchoStatus::BadAddress) {  // nothing goes out
      out_ = false;
      gate.held_.reset();
      record.Status = current_.status;
      return false;
    }
    // An echo still out here is one whose session went without its answer (or a fault
    // that maxOutstanding shows): it stays counted.
    ++outstanding;
    out_ = true;
    maxOutstanding = std::max(maxOutstanding, outstanding);
    deadline_ = clock() + timeoutMs;
    if (current_.status == EchoStatus::TimedOut) {
      gate.held_.reset();
    } else if (gate.Admit(number)) {
      Answer(number);
    }
    return true;
  }
  int SocketToWatch() const override { return fds_[0]; }
  bool ReadEcho(EchoReplyBuffer& record) override {
    ++reads;
    bool mine = false;
    int number = 0;
    while (::recv(fds_[0], &number, sizeof number, 0) == static_cast<ssize_t>(sizeof number))
      if (out_ && number == begun) mine = true;  // else a late answer to an earlier echo
    if (!mine) return false;
    Finish();
    record.Status = current_.status;
    if (current_.status == 0) {  // a failure leaves the record's numbers as they were
      record.RoundTripTime = current_.rtt;
      record.RoundTripMicros = current_.micros ? current_.micros : current_.rtt * 1000;
      record.Ttl = current_.ttl;
    }
    return true;
  }
  std::int32_t ExpireEcho(EchoReplyBuffer& record) override {
    // An echo with an answer to come (held or not yet read) waits for it, so no test
    // depends on how fast its machine is.
    if (out_ && current_.status != EchoStatus::TimedOut) return 10;
    const std::int64_t now = clock();
    if (out_ && now < deadline_) return static_cast<std::int32_t>(deadline_ - now);
    if (out_) Finish();
    record.Status = EchoStatus::TimedOut;
    return 0;
  }
  std::string UnavailableReason() override { return unavailable; }

 private:
  void Finish() {
    out_ = false;
    --outstanding;
  }

  int fds_[2] = {-1, -1};
  ScriptedEcho current_;
  bool out_ = false;  // echo number `begun` has not ended yet
  std::int64_t deadline_ = 0;  // on `clock`
};

class FakeResolver : public NameResolver {
 public:
  std::map<std::string, std::string> names;
  std::string local = "192.0.2.10";
  Gate gate;  // a lookup blocks here while the test holds it
  std::atomic<int> answered{0};  // lookups that have returned
  // `names` and `local` are dotted text, read as the system resolver reads it.
  std::optional<IpAddress> ResolveHostName(const std::string& name) override {
    gate.Enter();
    std::string address = local;
    if (!name.empty()) {
      auto it = names.find(name);
      address = it == names.end() ? std::string() : it->second;
    }
    ++answered;
    return ParseDottedV4(address);
  }
  IpAddress LocalHostAddress() override { return ParseDottedV4(local).value(); }
};

class RecordingView : public SessionView {
 public:
  std::vector<std::string> printed;  // every printed item, in order
  std::vector<std::string> page;     // what the transcript shows now
  int clears = 0, scrollUps = 0, scrollMaximum = -1, scrollValue = -1;
  std::vector<int> looks;
  std::string stats;
  std::vector<std::string> instances, failures, unavailable;

  void SetSessionLook(int step) override { looks.push_back(step); }
  void ClearTranscript() override { ++clears; page.clear(); }
  void ShowTranscript() override {}
  void PrintLine(const std::string& text) override { printed.push_back(text); page.push_back(text); }
  void ScrollUpOneLine() override { ++scrollUps; }
  void SetScrollMaximum(int m) override { scrollMaximum = m; }
  void SetScrollValue(int v) override { scrollValue = v; }
  void ShowStats(const std::string& text) override { stats = text; }
  void StartAnotherInstance(const std::string& t) override { instances.push_back(t); }
  void ShowFailure(const std::string& m) override { failures.push_back(m); }
  void ShowProbeUnavailable(const std::string& r) override { unavailable.push_back(r); }
};

}  // namespace korvane::testing
