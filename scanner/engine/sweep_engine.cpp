#include "scanner/engine/sweep_engine.h"

#include <QPointer>
#include <algorithm>

#include "core/address_rules.h"
#include "core/echo_status.h"
#include "platform/net/node_status_query.h"
#include "platform/net/resolver.h"

namespace korvane {
namespace {

SweepLiveInfo SystemLiveLookup(const IpAddress& address) {
  SweepLiveInfo info;
  info.Host = ReverseName(address);
  // As a worker does: the node status only for a host that has a name.
  if (!info.Host.empty()) info.Mac = QueryAdapterMac(address);
  return info;
}

}  // namespace

SweepEngine::SweepEngine(std::unique_ptr<SweepSocket> socket, SweepEngineConfig config, QObject* parent)
    : QObject(parent), socket_(std::move(socket)), config_(std::move(config)) {
  if (!config_.LookUpLive) config_.LookUpLive = SystemLiveLookup;
  lookups_.setMaxThreadCount(std::max(config_.MaxLookups, 1));
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &SweepEngine::Tick);
}

SweepEngine::~SweepEngine() {
  timer_.stop();
  notifier_.reset();
  arpNotifier_.reset();
  tcpNotifier_.reset();
  lookups_.clear();
  lookups_.waitForDone();
}

Status SweepEngine::Start(const std::vector<IpAddress>& addresses) {
  if (plan_) return Fail("This sweep has been started already.");
  if (Status opened = socket_->Open(); !opened) return opened;
  addresses_ = addresses;
  sendable_.reserve(addresses.size());
  // 0.0.0.0 is sent nothing, as by a worker; the socket sends IPv4 only.
  for (const IpAddress& a : addresses) sendable_.push_back(a.IsV4() && a.V4Value() != 0);
  awaiting_.resize(addresses.size());
  looks_.resize(addresses.size());
  SweepSettings settings = config_.Settings;
  PrepareSecondLook(settings);
  plan_.emplace(static_cast<std::int32_t>(addresses.size()), settings, socket_->NowNs());
  if (socket_->Descriptor() >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(socket_->Descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SweepEngine::ReadReady);
  }
  if (config_.SwitchTimer) {
    CheckAllDone();
    return Ok();
  }
  QTimer::singleShot(0, this, &SweepEngine::Tick);
  return Ok();
}

void SweepEngine::Stop() {
  if (!plan_) return;
  QPointer<SweepEngine> self(this);
  stopped_ = true;
  for (const SweepFinished& done : plan_->StopSending()) {
    Finish(done);
    if (!self) return;
  }
  if (liveness_) {
    for (const ProbeFinished& done : liveness_->StopSending()) {
      FinishProbe(done);
      if (!self) return;
    }
  }
  // What the kernel learnt so far decides the rows that wait for its table.
  if (!neighbourWaiting_.empty()) {
    ReadNeighbourEntries(socket_->NowNs());
    if (!self) return;
  }
  CheckAllDone();
}

void SweepEngine::Tick() {
  if (!plan_ || inTick_) return;
  QPointer<SweepEngine> self(this);
  inTick_ = true;
  std::int64_t now = socket_->NowNs();
  std::vector<std::int32_t> retrying;
  for (const SweepFinished& done : plan_->Expire(now, liveness_ ? &retrying : nullptr)) {
    Finish(done);
    if (!self) return;
  }
  // The first echo's wait is over: the second look starts beside the retry.
  for (const std::int32_t row : retrying) StartSecondLook(row);
  if (liveness_) {
    for (const ProbeFinished& done : liveness_->Expire(now, ProbeTimeoutNs())) {
      FinishProbe(done);
      if (!self) return;
    }
  }
  if (!neighbourWaiting_.empty()) {
    ReadNeighbourEntries(now);
    if (!self) return;
  }
  while (auto send = plan_->PeekSend(now)) {
    const auto row = static_cast<std::size_t>(send->Row);
    if (!sendable_[row]) {
      Finish(plan_->CommitSendError(*send, EchoStatus::GeneralFailure, now));
      if (!self) return;
      continue;
    }
    const SweepSendResult sent = socket_->Send(addresses_[row], send->Sequence);
    if (sent.What == SweepSendResult::Kind::Later) break;  // the queue is full: next tick
    if (sent.What == SweepSendResult::Kind::Failed) {
      Finish(plan_->CommitSendError(*send, sent.Status, now));
      if (!self) return;
    } else {
      plan_->CommitSend(*send, now);
    }
    now = socket_->NowNs();
  }
  // The second look's probes take the slots the echoes leave.
  if (liveness_ && !plan_->PeekSend(now)) {
    SendProbes(now);
    if (!self) return;
  }
  // A slot left free means nothing wanted it.
  if (plan_->SlotFree(now)) plan_->MarkIdle();
  inTick_ = false;
  // A reply the loopback gave within the send is read at once.
  ReadReady();
  if (!self) return;
  CheckAllDone();
  Arm();
}

void SweepEngine::Arm() {
  if (!plan_) return;
  const std::int64_t now = socket_->NowNs();
  std::optional<std::int64_t> wake = plan_->NextWakeNs(now);
  if (const std::optional<std::int64_t> second = SecondLookWakeNs(now))
    wake = wake ? std::min(*wake, *second) : *second;
  std::optional<int> delay;
  if (wake) {
    // Rounded up, so a wake-up never comes before what it waits for; at least 1 ms, so a
    // full send queue is not polled in a spin.
    const std::int64_t ms = std::max<std::int64_t>((*wake - now + 999'999) / 1'000'000, 1);
    delay = static_cast<int>(std::min<std::int64_t>(ms, 60'000));
  }
  if (config_.SwitchTimer) {
    config_.SwitchTimer(delay);
  } else if (delay) {
    timer_.start(*delay);
  } else {
    timer_.stop();
  }
}

void SweepEngine::ReadReady() {
  if (!plan_) return;
  QPointer<SweepEngine> self(this);
  SweepHeard heard;
  while (socket_->Read(heard)) {
    const std::optional<SweepSend> echo = plan_->Decode(heard.Sequence);
    // The sequence names the row; the address must be that row's too, so an answer from
    // elsewhere with a matching sequence changes nothing.
    if (!echo) continue;
    const auto row = static_cast<std::size_t>(echo->Row);
    if (!sendable_[row] || addresses_[row] != heard.Target) continue;
    const std::optional<SweepFinished> done =
        heard.What == SweepHeard::Kind::Reply ? plan_->OnReply(heard.Sequence, heard.ArrivedNs)
                                              : plan_->OnError(heard.Sequence, heard.Status, heard.ArrivedNs, heard.Icmp);
    if (!done) continue;
    if (done->Outcome == SweepOutcome::Reply) {
      awaiting_[static_cast<std::size_t>(done->Row)].Ttl = heard.Ttl;
      UpdateTimeout(plan_->Row(done->Row).RoundTripNs);
    }
    Finish(*done);
    if (!self) return;
  }
  ReadArp();
  if (!self) return;
  ReadTcp();
  if (!self) return;
  CheckAllDone();
}

void SweepEngine::Finish(const SweepFinished& done) {
  RowLook& look = looks_[static_cast<std::size_t>(done.Row)];
  if (look.Reported) return;  // the second look found the host first
  const SweepRowState& state = plan_->Row(done.Row);
  SweepRowResult& result = awaiting_[static_cast<std::size_t>(done.Row)];
  result.Row = done.Row;
  result.Outcome = done.Outcome;
  result.Status = done.Outcome == SweepOutcome::Timeout ? EchoStatus::TimedOut : state.Status;
  result.Icmp = state.Icmp;
  if (done.Outcome != SweepOutcome::Reply) {
    look.EchoOver = true;
    if (look.SecondStarted) {
      if (look.SecondOver) ReportDead(done.Row);
      return;  // else the second look still has its say
    }
    if (StartSecondLook(done.Row)) return;
    look.Reported = true;
    emit RowDone(result);
    return;
  }
  if (look.SecondStarted && !look.SecondOver) AbandonSecondLook(done.Row);
  result.Microseconds = state.RoundTripNs / 1'000;
  Report(done.Row);
}

void SweepEngine::Report(std::int32_t row) {
  looks_[static_cast<std::size_t>(row)].Reported = true;
  ++lookupsRunning_;
  const IpAddress address = addresses_[static_cast<std::size_t>(row)];
  // The destructor waits for these tasks, so `this` outlives them; what they post to it
  // is dropped with it.
  lookups_.start([this, lookUp = config_.LookUpLive, address, row] {
    SweepLiveInfo info = lookUp(address);
    QMetaObject::invokeMethod(this, [this, row, info] { LiveLookupDone(row, info); }, Qt::QueuedConnection);
  });
}

void SweepEngine::LiveLookupDone(std::int32_t row, const SweepLiveInfo& info) {
  --lookupsRunning_;
  SweepRowResult& result = awaiting_[static_cast<std::size_t>(row)];
  // An ARP reply's MAC is the link's own word; the node status only fills a gap.
  const std::string arpMac = result.Live.Mac;
  result.Live = info;
  if (!arpMac.empty()) result.Live.Mac = arpMac;
  QPointer<SweepEngine> self(this);
  emit RowDone(result);
  if (!self) return;
  CheckAllDone();
}

void SweepEngine::CheckAllDone() {
  if (finished_ || !plan_ || !plan_->Done() || !SecondLookIdle() || lookupsRunning_ > 0) return;
  finished_ = true;
  timer_.stop();
  // A raw socket sees every ICMP message of the host; nothing more is ours to read.
  if (notifier_) notifier_->setEnabled(false);
  if (arpNotifier_) arpNotifier_->setEnabled(false);
  if (tcpNotifier_) tcpNotifier_->setEnabled(false);
  emit AllDone();
}

}  // namespace korvane
