#pragma once
// Fakes for engine tests: an echo that answers what the test scripts, a resolver with a
// fixed table, and a view that records what it is told. The echo and the lookup can be
// held at a gate until the test lets them through.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "monitor/session_view.h"
#include "platform/echo_probe.h"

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
  void Enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.wait_for(lock, std::chrono::seconds(10), [this] { return !holding_ || passes_ > 0; });
    if (holding_ && passes_ > 0) --passes_;
    --waiting_;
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

class FakeProbe : public EchoProbe {
 public:
  std::deque<ScriptedEcho> script;      // consumed one per echo
  ScriptedEcho fallback{0, 1, 64};      // when the script is empty
  std::vector<std::string> addresses;   // what each echo was sent to
  std::vector<std::size_t> payloadSizes;
  std::vector<std::int32_t> timeouts;
  std::string unavailable;
  std::chrono::milliseconds delay{0};  // how long each echo blocks its caller
  std::atomic<int> inFlight{0}, maxInFlight{0};
  Gate gate;  // an echo blocks here while the test holds it

  std::int32_t SendEcho(const std::string& address, const std::string& payload,
                        std::int32_t timeoutMs, EchoReplyBuffer& record) override {
    int now = ++inFlight;
    if (now > maxInFlight) maxInFlight = now;
    gate.Enter();
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    --inFlight;
    addresses.push_back(address);
    payloadSizes.push_back(payload.size());
    timeouts.push_back(timeoutMs);
    ScriptedEcho e = fallback;
    if (!script.empty()) {
      e = script.front();
      script.pop_front();
    }
    record.Status = e.status;
    if (e.status == 0) {  // a time-out leaves the record's numbers as they were
      record.RoundTripTime = e.rtt;
      record.RoundTripMicros = e.micros ? e.micros : e.rtt * 1000;
      record.Ttl = e.ttl;
    }
    return e.status;
  }
  std::string UnavailableReason() override { return unavailable; }
};

class FakeResolver : public NameResolver {
 public:
  std::map<std::string, std::string> names;
  std::string local = "192.0.2.10";
  Gate gate;  // a lookup blocks here while the test holds it
  std::string ResolveHostName(const std::string& name) override {
    gate.Enter();
    if (name.empty()) return local;
    auto it = names.find(name);
    return it == names.end() ? std::string() : it->second;
  }
  std::string LocalHostAddress() override { return local; }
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
