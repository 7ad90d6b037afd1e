#pragma once
// The sweep engine on a fake socket and a clock the test moves, for the engine tests.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "scanner/engine/sweep_engine.h"
#include "tests/engine/sweep_fakes.h"

namespace korvane::testing {

constexpr std::int64_t kMs = 1'000'000;

inline IpAddress Ip(int last) { return IpAddress::V4((10u << 24) | (0u << 16) | (0u << 8) | static_cast<std::uint32_t>(last)); }
inline std::string IpText(int last) { return "10.0.0." + std::to_string(last); }
inline std::vector<IpAddress> Range(int count) {
  std::vector<IpAddress> a;
  for (int i = 1; i <= count; ++i) a.push_back(Ip(i));
  return a;
}

// Lets the engine's queued lookup results arrive (bounded).
template <class Pred>
bool Settle(Pred done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 10'000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

struct Harness {
  std::shared_ptr<FakeSweepState> net = std::make_shared<FakeSweepState>();
  std::map<std::int32_t, SweepRowResult> rows;
  int rowSignals = 0;
  bool allDone = false;
  std::vector<std::optional<int>> armed;  // what the engine set its timer to, in order
  std::unique_ptr<SweepEngine> engine;

  // The link and routers of the second look; its clock is the socket's.
  std::shared_ptr<FakeLinkState> link = std::make_shared<FakeLinkState>();

  explicit Harness(SweepEngineConfig config = {}) {
    link->clock = net;
    if (!config.NewArpSocket) config.NewArpSocket = [l = link] { return std::make_unique<FakeArpSocket>(l); };
    if (!config.NewTcpProber) config.NewTcpProber = [l = link] { return std::make_unique<FakeTcpProber>(l); };
    config.SwitchTimer = [this](std::optional<int> ms) { armed.push_back(ms); };
    if (!config.LookUpLive)
      config.LookUpLive = [](const IpAddress& a) { return SweepLiveInfo{"host-" + a.ToString(), ""}; };
    engine = std::make_unique<SweepEngine>(std::make_unique<FakeSweepSocket>(net), config);
    QObject::connect(engine.get(), &SweepEngine::RowDone, [this](const SweepRowResult& r) {
      ++rowSignals;
      rows[r.Row] = r;
    });
    QObject::connect(engine.get(), &SweepEngine::AllDone, [this] { allDone = true; });
  }
  // Moves the clock to `atNs` in steps of `stepNs`, ticking and reading at each.
  void RunTo(std::int64_t atNs, std::int64_t stepNs = kMs) {
    while (net->nowNs < atNs) {
      net->nowNs = std::min(net->nowNs + stepNs, atNs);
      engine->ReadReady();
      engine->Tick();
    }
  }
};


}  // namespace korvane::testing
