/*
 * Keeps the per-row state of an echo sweep that the caller drives with its own clock: PeekSend
 * proposes the next echo, CommitSend or CommitSendError records it and advances the rate schedule,
 * and OnReply, OnError and Expire finish rows or queue them again. Two deques carry the flow.
 * deadlines_ holds every echo in flight in send order, and retries_ holds rows whose time-out
 * passed with an attempt left. finished_ counts rows as they end, and Done compares it with
 * nextFirst_.
 */
#include "core/sweep_plan.h"

#include <algorithm>

#include "core/echo_status.h"

namespace korvane {

// Only an Error has a reason other than "timeout". The ICMP test runs before the status switch, so
// an icmp of 3 * 256 + 13 = 781 reads as a prohibition whatever the status holds.
std::string SweepReasonText(SweepOutcome outcome, std::int32_t status, std::int32_t icmp) {
  if (outcome == SweepOutcome::Timeout) return "timeout";
  if (outcome != SweepOutcome::Error) return {};
  // Destination unreachable, codes 9, 10 and 13: a router or the host refuses by rule.
  if (icmp == 3 * 256 + 9 || icmp == 3 * 256 + 10 || icmp == 3 * 256 + 13) return "administratively prohibited";
  switch (status) {
    case EchoStatus::DestNetUnreachable: return "network unreachable";
    case EchoStatus::DestHostUnreachable: return "host unreachable";
    case EchoStatus::DestProtUnreachable: return "protocol unreachable";
    case EchoStatus::DestPortUnreachable: return "port unreachable";
    case EchoStatus::NoResources: return "no resources";
    case EchoStatus::PacketTooBig: return "packet too big";
    case EchoStatus::TimedOut: return "timeout";
    case EchoStatus::BadRoute: return "source route failed";
    case EchoStatus::TtlExpiredTransit: return "ttl expired in transit";
    case EchoStatus::TtlExpiredReassem: return "ttl expired in reassembly";
    case EchoStatus::ParamProblem: return "parameter problem";
    case EchoStatus::SourceQuench: return "source quench";
    default: return "general failure";
  }
}

SweepPlan::SweepPlan(std::int32_t rows, SweepSettings settings, std::int64_t startNs)
    : settings_(settings), nextDueNs_(startNs) {
  // These floors keep the interval positive. A rate of 0 becomes 1, so the division below never
  // divides by zero, and the interval's own floor of 1 covers rates above 1e9, where the division
  // gives 0. For example, a rate of 1000 gives an interval of 1,000,000 ns.
  settings_.RatePerSecond = std::max(settings_.RatePerSecond, 1);
  settings_.Attempts = std::clamp(settings_.Attempts, 1, SweepAttempts);
  settings_.TimeoutNs = std::max<std::int64_t>(settings_.TimeoutNs, 1);
  intervalNs_ = std::max<std::int64_t>(1'000'000'000 / settings_.RatePerSecond, 1);
  // Keeping every row below SweepSequenceStride keeps attempt * 32768 + row within 16 bits for two
  // attempts. A negative count gives an empty plan.
  rows_.resize(static_cast<std::size_t>(std::clamp(rows, 0, SweepMaxRows)));
}

bool SweepPlan::SomethingToSend() const {
  return !stopped_ && (!retries_.empty() || nextFirst_ < Rows());
}

std::int64_t SweepPlan::BatchDueNs() const {
  const std::int32_t batch = settings_.BatchRows;
  // Returns 0, meaning no limit, until BatchRows rows have started. After that the next first echo
  // waits one window past the first send of the row BatchRows places back. For example, with
  // BatchRows 4 and nextFirst_ 10, it waits for row 6's FirstSentNs + BatchWindowNs.
  if (batch <= 0 || nextFirst_ < batch) return 0;
  return rows_[static_cast<std::size_t>(nextFirst_ - batch)].FirstSentNs + settings_.BatchWindowNs;
}

// A retry goes at the rate's pace; a first echo waits for the batch limit too.
std::int64_t SweepPlan::DueOfNextSend() const {
  if (!retries_.empty()) return nextDueNs_;
  return std::max(nextDueNs_, BatchDueNs());
}

void SweepPlan::TakeSlot(std::int64_t nowNs) {
  // The schedule moves on by one interval from where it was, so the average rate holds
  // through timer jitter; after a stall it restarts no further back than the catch-up,
  // and after a quiet spell from now.
  const std::int64_t from = idle_ ? std::max(nextDueNs_, nowNs) : std::max(nextDueNs_, nowNs - SweepMaxCatchUpNs);
  idle_ = false;
  nextDueNs_ = from + intervalNs_;
}

void SweepPlan::SetTimeoutNs(std::int64_t timeoutNs) { settings_.TimeoutNs = std::max<std::int64_t>(timeoutNs, 1); }

std::optional<SweepSend> SweepPlan::PeekSend(std::int64_t nowNs) const {
  if (!SomethingToSend() || nowNs < DueOfNextSend()) return std::nullopt;
  // A due retry takes precedence over a first send. Sent equals the attempt number here, so a
  // retry of row 5 carries sequence 32768 + 5 = 32773.
  const std::int32_t row = retries_.empty() ? nextFirst_ : retries_.front();
  const std::int32_t attempt = rows_[static_cast<std::size_t>(row)].Sent;
  return SweepSend{row, attempt, static_cast<std::uint16_t>(attempt * SweepSequenceStride + row)};
}

void SweepPlan::CommitSend(const SweepSend& send, std::int64_t nowNs) {
  // The send leaves whichever queue PeekSend drew it from. Setting Sent to attempt + 1 lets Match
  // reject answers to earlier attempts. Deadlines are pushed at the current time, so deadlines_
  // stays in send order.
  if (!retries_.empty() && retries_.front() == send.Row) retries_.pop_front();
  else if (send.Row == nextFirst_) ++nextFirst_;
  SweepRowState& row = rows_[static_cast<std::size_t>(send.Row)];
  row.Sent = static_cast<std::uint8_t>(send.Attempt + 1);
  row.SentNs = nowNs;
  if (send.Attempt == 0) row.FirstSentNs = nowNs;
  deadlines_.push_back({send.Row, nowNs});
  TakeSlot(nowNs);
}

SweepFinished SweepPlan::CommitSendError(const SweepSend& send, std::int32_t status, std::int64_t nowNs) {
  // The send is still recorded, so it takes a rate slot and a deadline. Expire later skips that
  // deadline because the Outcome is no longer Pending.
  CommitSend(send, nowNs);
  SweepRowState& row = rows_[static_cast<std::size_t>(send.Row)];
  row.Outcome = SweepOutcome::Error;
  row.Status = status;
  ++finished_;
  return {send.Row, SweepOutcome::Error};
}

std::optional<SweepSend> SweepPlan::Decode(std::uint16_t sequence) const {
  // For example, sequence 32773 decodes to row 5, attempt 1. With Attempts at 1, any sequence of
  // 32768 and up names nothing.
  const std::int32_t row = sequence % SweepSequenceStride;
  const std::int32_t attempt = sequence / SweepSequenceStride;
  if (row >= Rows() || attempt >= settings_.Attempts) return std::nullopt;
  return SweepSend{row, attempt, sequence};
}

std::optional<SweepFinished> SweepPlan::Match(std::uint16_t sequence, std::int64_t arrivedNs) {
  const std::optional<SweepSend> echo = Decode(sequence);
  if (!echo) return std::nullopt;
  SweepRowState& row = rows_[static_cast<std::size_t>(echo->Row)];
  if (row.Outcome != SweepOutcome::Pending) return std::nullopt;  // a duplicate
  // Only the row's latest echo counts, and only within its time-out.
  if (row.Sent != echo->Attempt + 1) return std::nullopt;
  if (arrivedNs > row.SentNs + settings_.TimeoutNs) return std::nullopt;
  // The round trip is clamped at 0 for an arrival stamped before the send.
  row.RoundTripNs = std::max<std::int64_t>(arrivedNs - row.SentNs, 0);
  ++finished_;
  // OnReply and OnError overwrite this outcome and set the row's Outcome.
  return SweepFinished{echo->Row, SweepOutcome::Pending};
}

std::optional<SweepFinished> SweepPlan::OnReply(std::uint16_t sequence, std::int64_t arrivedNs) {
  std::optional<SweepFinished> done = Match(sequence, arrivedNs);
  if (!done) return std::nullopt;
  rows_[static_cast<std::size_t>(done->Row)].Outcome = SweepOutcome::Reply;
  done->Outcome = SweepOutcome::Reply;
  return done;
}

std::optional<SweepFinished> SweepPlan::OnError(std::uint16_t sequence, std::int32_t status,
                                                std::int64_t arrivedNs, std::int32_t icmp) {
  std::optional<SweepFinished> done = Match(sequence, arrivedNs);
  if (!done) return std::nullopt;
  SweepRowState& row = rows_[static_cast<std::size_t>(done->Row)];
  row.Outcome = SweepOutcome::Error;
  row.Status = status;
  row.Icmp = icmp;
  done->Outcome = SweepOutcome::Error;
  return done;
}

std::vector<SweepFinished> SweepPlan::Expire(std::int64_t nowNs, std::vector<std::int32_t>* retrying) {
  std::vector<SweepFinished> finished;
  // One time-out for all, so the deadlines fall due in send order.
  while (!deadlines_.empty() && deadlines_.front().SentNs + settings_.TimeoutNs <= nowNs) {
    const Deadline d = deadlines_.front();
    deadlines_.pop_front();
    SweepRowState& row = rows_[static_cast<std::size_t>(d.Row)];
    if (row.Outcome != SweepOutcome::Pending || row.SentNs != d.SentNs) continue;  // answered, or re-sent
    // Retries join retries_ in the order their deadlines expire. After StopSending, an expiring
    // echo finishes here instead.
    if (row.Sent < settings_.Attempts && !stopped_) {
      retries_.push_back(d.Row);
      if (retrying) retrying->push_back(d.Row);
      continue;
    }
    row.Outcome = SweepOutcome::Timeout;
    ++finished_;
    finished.push_back({d.Row, SweepOutcome::Timeout});
  }
  return finished;
}

std::vector<SweepFinished> SweepPlan::StopSending() {
  // Deadlines still in flight stay queued, and once stopped_ is set, Expire finishes each of them
  // as Timeout.
  stopped_ = true;
  // Rows that were waiting for their retry have had their time-out already.
  std::vector<SweepFinished> finished;
  for (std::int32_t r : retries_) {
    rows_[static_cast<std::size_t>(r)].Outcome = SweepOutcome::Timeout;
    ++finished_;
    finished.push_back({r, SweepOutcome::Timeout});
  }
  retries_.clear();
  return finished;
}

std::optional<std::int64_t> SweepPlan::NextWakeNs(std::int64_t nowNs) const {
  std::optional<std::int64_t> wake;
  // The wake time is the earlier of the next allowed send, never before now, and the oldest
  // deadline. A deadline of an already-answered echo still counts until Expire pops it.
  if (SomethingToSend()) wake = std::max(DueOfNextSend(), nowNs);
  if (!deadlines_.empty()) {
    const std::int64_t due = deadlines_.front().SentNs + settings_.TimeoutNs;
    wake = wake ? std::min(*wake, due) : due;
  }
  return wake;
}

// Each started row adds to finished_ exactly once, so the equality holds only when every started
// row has ended. An empty plan is done at once.
bool SweepPlan::Done() const { return !SomethingToSend() && finished_ == nextFirst_; }

}  // namespace korvane
