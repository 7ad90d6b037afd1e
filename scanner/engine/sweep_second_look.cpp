// The sweep's second look at rows whose echo got no answer (see sweep_engine.h).
#include <QPointer>
#include <algorithm>
#include <fstream>

#include "core/echo_status.h"
#include "core/mac_lookup.h"
#include "platform/net/route_table.h"
#include "scanner/engine/sweep_engine.h"

namespace korvane {
namespace {

// The kernel keeps an incomplete entry for each address it resolves for some three
// seconds (three requests a second apart), then a failed one until its collector runs.
constexpr std::int64_t kNeighbourBatchWindowNs = 3'500'000'000;
// The table is read at most this often while rows wait for it.
constexpr std::int64_t kNeighbourReadEveryNs = 20'000'000;

// Half of the kernel's hard limit of IPv4 neighbour entries (gc_thresh3), so the
// entries of other traffic keep their room.
std::int32_t NeighbourBatchFromKernel() {
  // Reads the kernel's limit from procfs. An unreadable file, or a value under 64, counts as 1024.
  std::ifstream file("/proc/sys/net/ipv4/neigh/default/gc_thresh3");
  long long limit = 1024;
  if (!(file >> limit) || limit < 64) limit = 1024;
  // Halved and then clamped to at least 32 and at most SweepMaxRows. For example, a limit of 1024
  // gives batches of 512, and a limit of 40 falls back to 1024 and also gives 512.
  return static_cast<std::int32_t>(std::clamp<long long>(limit / 2, 32, SweepMaxRows));
}

// Matches ICMP type 3 with code 9, 10 or 13, packed as type * 256 + code the way
// SweepRowResult::Icmp is; code 13, for example, packs to 781.
bool AdministrativelyProhibited(std::int32_t icmp) {
  return icmp == 3 * 256 + 9 || icmp == 3 * 256 + 10 || icmp == 3 * 256 + 13;
}

}  // namespace

// Called by Start before the plan is built, so it can still change the batching in `settings`.
void SweepEngine::PrepareSecondLook(SweepSettings& settings) {
  const SweepLiveness& want = config_.Liveness;
  // With neither look asked for, liveness_ and paths_ stay empty, so StartSecondLook declines
  // every row.
  if (!want.Arp && !want.Tcp) return;
  const auto routes = config_.ReadRoutes ? config_.ReadRoutes() : ReadRouteTable();
  // Without a route table no row can be told apart as on-link or behind a gateway, so the second
  // look is off and only the notice says why.
  if (!routes) {
    notice_ = "no second look at hosts that ignore ping: " + routes.error();
    return;
  }
  paths_.reserve(addresses_.size());
  bool onLink = false, behindRouter = false;
  for (std::size_t row = 0; row < addresses_.size(); ++row) {
    // A row the socket may not be given gets a default path and is never routed.
    const RoutePath path = sendable_[row] ? ChoosePath(*routes, addresses_[row]) : RoutePath{};
    paths_.push_back(path);
    onLink = onLink || path.What == RoutePath::Kind::OnLink;
    behindRouter = behindRouter || path.What == RoutePath::Kind::Gateway;
    // Lets ReadArp find the row of a reply's sender; only on-link rows are ARPed.
    if (path.What == RoutePath::Kind::OnLink)
      rowOfV4_.emplace(addresses_[row].V4Value(), static_cast<std::int32_t>(row));
  }
  // A packet socket is opened only when some row is on the link.
  if (want.Arp && onLink) {
    arp_ = config_.NewArpSocket ? config_.NewArpSocket() : std::make_unique<PacketArpSocket>();
    if (const Status opened = arp_->Open(); opened) {
      arpMode_ = ArpMode::Requests;
      if (arp_->Descriptor() >= 0) {
        arpNotifier_ = std::make_unique<QSocketNotifier>(arp_->Descriptor(), QSocketNotifier::Read);
        connect(arpNotifier_.get(), &QSocketNotifier::activated, this, &SweepEngine::ReadReady);
      }
    } else {
      arp_.reset();
      arpMode_ = ArpMode::NeighbourTable;
      // Without ARP requests the kernel resolves each address itself, so first echoes are batched
      // per 3.5 s window to keep each batch's entries in its table until they are read.
      settings.BatchRows = config_.NeighbourBatchRows > 0 ? config_.NeighbourBatchRows : NeighbourBatchFromKernel();
      settings.BatchWindowNs = kNeighbourBatchWindowNs;
    }
  }
  // TCP is opened only when some row sits behind a gateway and there are ports to try.
  if (want.Tcp && behindRouter && !want.TcpPorts.empty()) {
    tcp_ = config_.NewTcpProber ? config_.NewTcpProber() : std::make_unique<EpollTcpProber>();
    if (const Status opened = tcp_->Open(); opened) {
      tcpOn_ = true;
      if (tcp_->Descriptor() >= 0) {
        tcpNotifier_ = std::make_unique<QSocketNotifier>(tcp_->Descriptor(), QSocketNotifier::Read);
        connect(tcpNotifier_.get(), &QSocketNotifier::activated, this, &SweepEngine::ReadReady);
      }
    } else {
      tcp_.reset();
      notice_ = "no TCP probes: " + opened.error();
    }
  }
  // Built whenever routes were read, even if neither socket opened; StartSecondLook then checks
  // the mode per row.
  liveness_.emplace(static_cast<std::int32_t>(addresses_.size()), static_cast<std::int32_t>(want.TcpPorts.size()));
}

// Called from Finish when the echo gave up and from Tick when the first echo's wait ends. True
// means the row must wait for the second look.
bool SweepEngine::StartSecondLook(std::int32_t row) {
  if (!liveness_ || stopped_ || paths_.empty()) return false;
  RowLook& look = looks_[static_cast<std::size_t>(row)];
  // A row already under a second look answers true again, so Finish holds its report; a reported
  // row answers false.
  if (look.SecondStarted || look.Reported) return look.SecondStarted;
  const SweepRowResult& echo = awaiting_[static_cast<std::size_t>(row)];
  // Silence, or a filter's refusal, may hide a host; an unreachable answer does not.
  // (A row whose first echo just timed out is still Pending here.)
  if (look.EchoOver && echo.Outcome != SweepOutcome::Timeout && !AdministrativelyProhibited(echo.Icmp)) return false;
  // On-link rows use ARP or the neighbour table, gateway rows TCP; any other case has no second
  // look.
  const RoutePath& path = paths_[static_cast<std::size_t>(row)];
  if (path.What == RoutePath::Kind::OnLink && arpMode_ == ArpMode::Requests) {
    liveness_->StartArp(row);
  } else if (path.What == RoutePath::Kind::OnLink && arpMode_ == ArpMode::NeighbourTable) {
    neighbourWaiting_.push_back(row);
  } else if (path.What == RoutePath::Kind::Gateway && tcpOn_) {
    liveness_->StartTcp(row);
    // StartTcp can leave the row without probing; it is then treated as having no second look.
    if (!liveness_->Probing(row)) return false;
  } else {
    return false;
  }
  look.SecondStarted = true;
  return true;
}

// The echo answered first: stops the row's probes, drops its connects on every port, and takes it
// off the table wait.
void SweepEngine::AbandonSecondLook(std::int32_t row) {
  liveness_->Abandon(row);
  if (tcp_) {
    for (std::size_t p = 0; p < config_.Liveness.TcpPorts.size(); ++p) tcp_->Drop(row, static_cast<std::int32_t>(p));
  }
  neighbourWaiting_.erase(std::remove(neighbourWaiting_.begin(), neighbourWaiting_.end(), row), neighbourWaiting_.end());
}

// Records what the second look met. The row is dead only once the echo also gave up; otherwise
// Finish reports it when the echo ends.
void SweepEngine::SecondLookOver(std::int32_t row, std::int32_t status, std::int32_t icmp) {
  RowLook& look = looks_[static_cast<std::size_t>(row)];
  if (look.Reported) return;
  look.SecondOver = true;
  look.SecondStatus = status;
  look.SecondIcmp = icmp;
  if (look.EchoOver) ReportDead(row);
}

void SweepEngine::ReportDead(std::int32_t row) {
  RowLook& look = looks_[static_cast<std::size_t>(row)];
  if (look.Reported) return;
  look.Reported = true;
  SweepRowResult& result = awaiting_[static_cast<std::size_t>(row)];
  // A router's or filter's answer to a probe says more than the echo's silence.
  if (look.SecondIcmp >= 0 || (look.SecondStatus != 0 && look.SecondStatus != EchoStatus::TimedOut &&
                               result.Outcome == SweepOutcome::Timeout)) {
    result.Outcome = SweepOutcome::Error;
    result.Status = look.SecondStatus != 0 ? look.SecondStatus : EchoStatus::GeneralFailure;
    result.Icmp = look.SecondIcmp;
  }
  emit RowDone(result);
}

// Before Start there is no plan, so the configured wait applies.
std::int64_t SweepEngine::ProbeTimeoutNs() const { return plan_ ? plan_->TimeoutNs() : config_.Settings.TimeoutNs; }

// Fed from each echo reply's round trip. Only the adaptive mode moves the plan's wait, derived
// from the configured time-out.
void SweepEngine::UpdateTimeout(std::int64_t rttNs) {
  rtt_.Observe(rttNs);
  if (config_.Liveness.AdaptiveTimeout) plan_->SetTimeoutNs(rtt_.TimeoutNs(config_.Settings.TimeoutNs));
}

// Runs only when no echo waits to be sent, so probes share the echoes' rate slots. It advances the
// caller's `now`.
void SweepEngine::SendProbes(std::int64_t& now) {
  QPointer<SweepEngine> self(this);
  while (plan_->SlotFree(now)) {
    const std::optional<ProbeSend> probe = liveness_->Next();
    if (!probe) return;
    const auto row = static_cast<std::size_t>(probe->Row);
    SweepSendResult sent;
    if (probe->Kind == ProbeKind::Arp) {
      sent = arp_->Send(paths_[row].InterfaceIndex, paths_[row].Source, addresses_[row]);
    } else {
      const std::uint16_t port = config_.Liveness.TcpPorts[static_cast<std::size_t>(probe->PortIndex)];
      sent = tcp_->Connect(probe->Row, probe->PortIndex, addresses_[row], port);
    }
    // Neither takes a slot nor commits, leaving the rest for the next tick.
    if (sent.What == SweepSendResult::Kind::Later) return;  // next tick
    // A failed send still uses a slot, so failures count against the rate.
    plan_->TakeSlot(now);
    if (sent.What == SweepSendResult::Kind::Failed) {
      // Yields a result only when the row's probing has ended.
      if (const std::optional<ProbeFinished> done = liveness_->CommitSendError(*probe, sent.Status)) {
        FinishProbe(*done);
        if (!self) return;
      }
    } else {
      liveness_->CommitSend(*probe, now);
    }
    now = socket_->NowNs();
  }
}

// Every TCP connect of the row is dropped once one probe ends, even if the row was already
// reported.
void SweepEngine::FinishProbe(const ProbeFinished& done) {
  if (done.Kind == ProbeKind::Tcp && tcp_) {
    for (std::size_t p = 0; p < config_.Liveness.TcpPorts.size(); ++p)
      tcp_->Drop(done.Row, static_cast<std::int32_t>(p));
  }
  if (looks_[static_cast<std::size_t>(done.Row)].Reported) return;  // the echo answered first
  if (!done.Alive) {
    SecondLookOver(done.Row, done.Status, done.Icmp);
    return;
  }
  SweepRowResult& result = awaiting_[static_cast<std::size_t>(done.Row)];
  result.Row = done.Row;
  result.Outcome = SweepOutcome::Reply;
  result.Status = 0;
  result.Icmp = -1;
  result.Ttl = 0;
  result.Microseconds = done.RoundTripNs / 1'000;
  if (done.Kind == ProbeKind::Arp) {
    result.Via = std::string(ViaArp);
  } else {
    // The port and whether it was refused name the way, e.g. "tcp-rst:22".
    result.Via = ViaTcp(config_.Liveness.TcpPorts[static_cast<std::size_t>(done.PortIndex)], done.Refused);
  }
  Report(done.Row);
}

void SweepEngine::ReadArp() {
  if (!arp_ || !liveness_) return;
  QPointer<SweepEngine> self(this);
  ArpHeard heard;
  while (arp_->Read(heard)) {
    if (!heard.Sender.IsV4()) continue;
    const auto it = rowOfV4_.find(heard.Sender.V4Value());
    if (it == rowOfV4_.end()) continue;
    const std::int32_t row = it->second;
    // Asked on that link only: a reply from another link speaks of another host.
    if (paths_[static_cast<std::size_t>(row)].InterfaceIndex != heard.InterfaceIndex) continue;
    // Passed the current wait, so a reply arriving after it is refused.
    const std::optional<ProbeFinished> done = liveness_->OnArpReply(row, heard.ArrivedNs, ProbeTimeoutNs());
    if (!done) continue;  // late, a duplicate, or not asked
    // Stored before Report, so LiveLookupDone keeps this MAC over the node status's.
    awaiting_[static_cast<std::size_t>(row)].Live.Mac = MacText(heard.Mac);
    FinishProbe(*done);
    if (!self) return;
  }
}

void SweepEngine::ReadTcp() {
  if (!tcp_ || !liveness_) return;
  QPointer<SweepEngine> self(this);
  TcpHeard heard;
  while (tcp_->Read(heard)) {
    const std::optional<ProbeFinished> done =
        liveness_->OnTcp(heard.Row, heard.PortIndex, heard.Answer, heard.ArrivedNs, heard.Status, heard.Icmp);
    if (!done) continue;
    FinishProbe(*done);
    if (!self) return;
  }
}

// Throttled to one read per 20 ms. The first read and any read after Stop go ahead at once, so
// Stop settles the waiting rows.
void SweepEngine::ReadNeighbourEntries(std::int64_t now) {
  if (!stopped_ && lastNeighbourReadNs_ != 0 && now < lastNeighbourReadNs_ + kNeighbourReadEveryNs) return;
  lastNeighbourReadNs_ = now;
  std::vector<std::int32_t> rows;
  // Taken out whole: every waiting row is decided by this one read, and rows queued during it wait
  // for the next.
  rows.swap(neighbourWaiting_);
  const auto table = config_.ReadNeighbours ? config_.ReadNeighbours() : ReadNeighbourTable(NeighbourFamilies::IPv4);
  std::unordered_map<std::uint32_t, const Neighbour*> known;
  // A failed read leaves `known` empty, so every waiting row's second look ends with nothing. Only
  // the first such failure sets the notice.
  if (table) {
    for (const Neighbour& n : *table) {
      // Reachable, stale or delay with an address: the host answered ARP lately. A
      // failed or incomplete entry is nobody.
      const bool answered = n.State == NeighbourState::Reachable || n.State == NeighbourState::Stale ||
                            n.State == NeighbourState::Delay || n.State == NeighbourState::Probe;
      if (answered && n.Address.IsV4() && !n.LinkAddress.empty()) known[n.Address.V4Value()] = &n;
    }
  } else if (notice_.empty()) {
    notice_ = "the neighbour table could not be read: " + table.error();
  }
  QPointer<SweepEngine> self(this);
  for (const std::int32_t row : rows) {
    const auto r = static_cast<std::size_t>(row);
    if (looks_[r].Reported) continue;
    SweepRowResult& result = awaiting_[r];
    const auto entry = known.find(addresses_[r].V4Value());
    // An entry counts only on the interface the row's route uses. For example, rows 4 and 9 wait,
    // and 4 is Reachable on that interface: 4 is reported alive via ARP, and 9's second look ends.
    if (entry == known.end() || entry->second->InterfaceIndex != paths_[r].InterfaceIndex) {
      SecondLookOver(row, 0, -1);
      if (!self) return;
      continue;
    }
    result.Row = row;
    result.Outcome = SweepOutcome::Reply;
    result.Status = 0;
    result.Icmp = -1;
    result.Ttl = 0;
    result.Microseconds = 0;
    // The table gives no timing, so the round trip stays 0 and is marked unknown.
    result.RoundTripKnown = false;
    result.Via = std::string(ViaArp);
    result.Live.Mac = MacText(entry->second->LinkAddress);
    Report(row);
  }
}

// CheckAllDone needs this true before it ends the sweep.
bool SweepEngine::SecondLookIdle() const { return neighbourWaiting_.empty() && (!liveness_ || liveness_->Idle()); }

// Arm takes the earlier of this and the plan's own wake.
std::optional<std::int64_t> SweepEngine::SecondLookWakeNs(std::int64_t now) const {
  std::optional<std::int64_t> wake;
  auto sooner = [&](std::int64_t at) { wake = wake ? std::min(*wake, at) : at; };
  // The next read the throttle allows, never before now.
  if (!neighbourWaiting_.empty()) sooner(std::max(now, lastNeighbourReadNs_ + kNeighbourReadEveryNs));
  if (liveness_) {
    // Probes waiting to be sent go at the plan's next free rate slot.
    if (liveness_->SomethingToSend()) sooner(std::max(now, plan_->NextSlotNs()));
    if (const auto expiry = liveness_->NextExpiryNs(ProbeTimeoutNs())) sooner(*expiry);
  }
  return wake;
}

}  // namespace korvane
