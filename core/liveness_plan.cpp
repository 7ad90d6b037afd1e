#include "core/liveness_plan.h"

#include <algorithm>

#include "core/liveness.h"

namespace korvane {

LivenessPlan::LivenessPlan(std::int32_t rows, std::int32_t tcpPorts, std::int32_t arpAttempts)
    : rows_(static_cast<std::size_t>(std::max(rows, 0))),
      tcpPorts_(std::clamp(tcpPorts, 0, static_cast<std::int32_t>(MaxTcpPorts))),
      arpAttempts_(std::clamp(arpAttempts, 1, 3)) {}

bool LivenessPlan::Probing(std::int32_t row) const {
  if (row < 0 || row >= static_cast<std::int32_t>(rows_.size())) return false;
  const Row& r = rows_[static_cast<std::size_t>(row)];
  return r.Started && !r.Ended;
}

void LivenessPlan::StartArp(std::int32_t row) {
  if (row < 0 || row >= static_cast<std::int32_t>(rows_.size())) return;
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.Started) return;
  r.Started = true;
  r.Kind = ProbeKind::Arp;
  ++started_;
  queue_.push_back({row, ProbeKind::Arp, -1});
}

void LivenessPlan::StartTcp(std::int32_t row) {
  if (row < 0 || row >= static_cast<std::int32_t>(rows_.size())) return;
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.Started || tcpPorts_ == 0) return;
  r.Started = true;
  r.Kind = ProbeKind::Tcp;
  r.PortSentNs.assign(static_cast<std::size_t>(tcpPorts_), 0);
  ++started_;
  for (std::int32_t p = 0; p < tcpPorts_; ++p) queue_.push_back({row, ProbeKind::Tcp, p});
}

std::optional<ProbeSend> LivenessPlan::Next() const {
  if (!SomethingToSend()) return std::nullopt;
  return queue_.front();
}

void LivenessPlan::CommitSend(const ProbeSend& send, std::int64_t nowNs) {
  if (!queue_.empty() && queue_.front() == send) queue_.pop_front();
  Row& r = rows_[static_cast<std::size_t>(send.Row)];
  ++r.Sent;
  if (send.Kind == ProbeKind::Arp) {
    r.LastSentNs = nowNs;
  } else {
    r.OpenMask |= 1u << send.PortIndex;
    r.PortSentNs[static_cast<std::size_t>(send.PortIndex)] = nowNs;
  }
  inFlight_.push_back({send.Row, send.Kind == ProbeKind::Arp ? -1 : send.PortIndex, nowNs});
}

ProbeFinished LivenessPlan::End(std::int32_t row, bool alive) {
  Row& r = rows_[static_cast<std::size_t>(row)];
  r.Ended = true;
  r.OpenMask = 0;
  ++ended_;
  ProbeFinished done;
  done.Row = row;
  done.Alive = alive;
  done.Kind = r.Kind;
  if (!alive) {
    done.Status = r.Status;
    done.Icmp = r.Icmp;
  }
  return done;
}

// A row with nothing in flight and nothing left to send has ended without an answer.
std::optional<ProbeFinished> LivenessPlan::EndIfSpent(std::int32_t row) {
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.Ended) return std::nullopt;
  if (r.Kind == ProbeKind::Tcp) {
    if (r.OpenMask != 0) return std::nullopt;
    if (!stopped_ && r.Over < tcpPorts_) return std::nullopt;
  }
  return End(row, false);
}

std::optional<ProbeFinished> LivenessPlan::CommitSendError(const ProbeSend& send, std::int32_t status) {
  if (!queue_.empty() && queue_.front() == send) queue_.pop_front();
  Row& r = rows_[static_cast<std::size_t>(send.Row)];
  if (r.Ended) return std::nullopt;
  if (r.Status == 0) r.Status = status;
  if (send.Kind == ProbeKind::Arp) {
    // No request can leave (no interface address, a full queue): the row is over.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const ProbeSend& s) { return s.Row == send.Row; }),
                 queue_.end());
    return End(send.Row, false);
  }
  ++r.Over;
  return EndIfSpent(send.Row);
}

std::optional<ProbeFinished> LivenessPlan::OnArpReply(std::int32_t row, std::int64_t arrivedNs,
                                                      std::int64_t timeoutNs) {
  if (!Probing(row)) return std::nullopt;
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.Kind != ProbeKind::Arp || r.Sent == 0) return std::nullopt;
  if (arrivedNs < r.LastSentNs || arrivedNs > r.LastSentNs + timeoutNs) return std::nullopt;
  // A retry still queued is dropped with the row.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const ProbeSend& s) { return s.Row == row; }),
               queue_.end());
  ProbeFinished done = End(row, true);
  done.RoundTripNs = arrivedNs - r.LastSentNs;
  return done;
}

std::optional<ProbeFinished> LivenessPlan::OnTcp(std::int32_t row, std::int32_t portIndex, TcpAnswer answer,
                                                 std::int64_t arrivedNs, std::int32_t status, std::int32_t icmp) {
  if (!Probing(row) || portIndex < 0 || portIndex >= tcpPorts_) return std::nullopt;
  Row& r = rows_[static_cast<std::size_t>(row)];
  if (r.Kind != ProbeKind::Tcp || (r.OpenMask & (1u << portIndex)) == 0) return std::nullopt;
  r.OpenMask &= ~(1u << portIndex);
  if (answer == TcpAnswer::Connected || answer == TcpAnswer::Refused) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const ProbeSend& s) { return s.Row == row; }),
                 queue_.end());
    const std::int64_t sentNs = r.PortSentNs[static_cast<std::size_t>(portIndex)];
    ProbeFinished done = End(row, true);
    done.PortIndex = portIndex;
    done.Refused = answer == TcpAnswer::Refused;
    done.RoundTripNs = std::max<std::int64_t>(arrivedNs - sentNs, 0);
    return done;
  }
  ++r.Over;
  // An ICMP error says more than a local failure, which says more than silence.
  if (answer == TcpAnswer::Unreachable || r.Status == 0) {
    r.Status = status;
    if (answer == TcpAnswer::Unreachable) r.Icmp = icmp;
  }
  return EndIfSpent(row);
}

std::vector<ProbeFinished> LivenessPlan::Expire(std::int64_t nowNs, std::int64_t timeoutNs) {
  std::vector<ProbeFinished> finished;
  while (!inFlight_.empty() && inFlight_.front().SentNs + timeoutNs <= nowNs) {
    const InFlight f = inFlight_.front();
    inFlight_.pop_front();
    Row& r = rows_[static_cast<std::size_t>(f.Row)];
    if (r.Ended) continue;
    if (f.PortIndex < 0) {
      if (r.LastSentNs != f.SentNs) continue;  // an older request of a row asked again
      if (r.Sent < arpAttempts_ && !stopped_) {
        queue_.push_back({f.Row, ProbeKind::Arp, -1});
        continue;
      }
      finished.push_back(End(f.Row, false));
      continue;
    }
    const std::uint32_t bit = 1u << f.PortIndex;
    if ((r.OpenMask & bit) == 0) continue;  // answered already
    r.OpenMask &= ~bit;
    ++r.Over;
    if (auto done = EndIfSpent(f.Row)) finished.push_back(*done);
  }
  return finished;
}

void LivenessPlan::Abandon(std::int32_t row) {
  if (!Probing(row)) return;
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const ProbeSend& s) { return s.Row == row; }),
               queue_.end());
  End(row, false);
}

std::vector<ProbeFinished> LivenessPlan::StopSending() {
  stopped_ = true;
  std::vector<std::int32_t> waiting;
  for (const ProbeSend& s : queue_)
    if (waiting.empty() || waiting.back() != s.Row) waiting.push_back(s.Row);
  queue_.clear();
  std::vector<ProbeFinished> finished;
  for (std::int32_t row : waiting) {
    Row& r = rows_[static_cast<std::size_t>(row)];
    if (r.Ended) continue;
    // An ARP row waiting for its retry has had its wait; a TCP row ends once the ports
    // it sent are over.
    if (r.Kind == ProbeKind::Arp) {
      finished.push_back(End(row, false));
    } else if (auto done = EndIfSpent(row)) {
      finished.push_back(*done);
    }
  }
  return finished;
}

std::optional<std::int64_t> LivenessPlan::NextExpiryNs(std::int64_t timeoutNs) const {
  // Entries of probes answered meanwhile stay until they expire; waking for them is
  // harmless and rare.
  if (inFlight_.empty()) return std::nullopt;
  return inFlight_.front().SentNs + timeoutNs;
}

std::vector<std::int32_t> LivenessPlan::OpenPorts(std::int32_t row) const {
  std::vector<std::int32_t> open;
  if (row < 0 || row >= static_cast<std::int32_t>(rows_.size())) return open;
  const std::uint32_t mask = rows_[static_cast<std::size_t>(row)].OpenMask;
  for (std::int32_t p = 0; p < tcpPorts_; ++p)
    if (mask & (1u << p)) open.push_back(p);
  return open;
}

}  // namespace korvane
