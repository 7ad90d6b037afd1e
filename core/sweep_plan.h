#pragma once
// The sweep's bookkeeping: every address of a scan in flight at once under a rate limit,
// with a time-out per echo and one retry, and replies matched to rows by sequence. No
// clock and no socket of its own: the caller passes the time and does the sending, so
// tests drive it with a clock they move.
//
// Times are nanoseconds of one monotonic clock, everywhere in this file.
//
// Sequence numbers: attempt * SweepSequenceStride + row, so a reply's sequence names both
// the row and the attempt it answers (a scan has at most 32768 rows, two attempts fit
// in 16 bits).
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

inline constexpr std::int32_t SweepSequenceStride = 32768;
inline constexpr std::int32_t SweepMaxRows = SweepSequenceStride;
inline constexpr std::int32_t DefaultSweepRate = 1000;          // echoes per second
inline constexpr std::int64_t DefaultSweepTimeoutNs = 1'000'000'000;  // 1000 ms per echo
inline constexpr std::int32_t SweepAttempts = 2;                 // the first echo and one retry
// Sends owed after the sender fell behind (a late wake-up) are made up at most this far
// back, so a stall never turns into a burst above the rate.
inline constexpr std::int64_t SweepMaxCatchUpNs = 20'000'000;

struct SweepSettings {
  std::int32_t RatePerSecond = DefaultSweepRate;  // echoes per second, 1 and up
  std::int64_t TimeoutNs = DefaultSweepTimeoutNs;  // wait for the answer of each echo
  std::int32_t Attempts = SweepAttempts;          // echoes per row at most, 1..2
  // At most BatchRows rows get their first echo within any BatchWindowNs (0: no limit),
  // so the kernel's neighbour table, which keeps an entry for every address on the link
  // it is resolving, never overflows.
  std::int32_t BatchRows = 0;
  std::int64_t BatchWindowNs = 0;
};

enum class SweepOutcome : std::uint8_t {
  Pending,  // not finished: waiting to be sent or for an answer
  Reply,    // an echo reply came
  Error,    // an ICMP error (or a local send error) answered: Status says which
  Timeout,  // no answer to any attempt
};

// What the plan knows of one row.
struct SweepRowState {
  SweepOutcome Outcome = SweepOutcome::Pending;
  std::uint8_t Sent = 0;       // echoes sent so far
  std::int32_t Status = 0;     // EchoStatus code of an Error (0 otherwise)
  std::int64_t SentNs = 0;     // when the latest echo left
  std::int64_t RoundTripNs = 0;  // Reply / Error: arrival less SentNs
  std::int32_t Icmp = -1;      // Error from an ICMP message: its type * 256 + code
  std::int64_t FirstSentNs = 0;  // when the first echo left
};

// One echo to send: row, attempt (0 first, 1 retry) and the sequence it carries.
struct SweepSend {
  std::int32_t Row = 0;
  std::int32_t Attempt = 0;
  std::uint16_t Sequence = 0;
  bool operator==(const SweepSend&) const = default;
};

// A row that just finished.
struct SweepFinished {
  std::int32_t Row = 0;
  SweepOutcome Outcome = SweepOutcome::Pending;
  bool operator==(const SweepFinished&) const = default;
};

// Why a row got no reply, as korvane-cli prints it: "timeout" for a time-out, else the
// ICMP error or local failure ("host unreachable", "ttl expired in transit", ...).
// Empty for a reply or a pending row. `icmp` (type * 256 + code, -1 when none) tells an
// administrative prohibition (a filter's answer) from a plain unreachable host, which
// the status alone does not.
std::string SweepReasonText(SweepOutcome outcome, std::int32_t status, std::int32_t icmp = -1);

class SweepPlan {
 public:
  // `rows` is clamped to 0..SweepMaxRows; the rate to 1 and up; the attempts to 1..2.
  SweepPlan(std::int32_t rows, SweepSettings settings, std::int64_t startNs);

  // The echo the rate allows at `nowNs`, if any: a retry that is due goes first, then the
  // next row not yet sent. Nothing is changed until CommitSend.
  std::optional<SweepSend> PeekSend(std::int64_t nowNs) const;
  // The echo from PeekSend left the socket at `nowNs`.
  void CommitSend(const SweepSend& send, std::int64_t nowNs);
  // The echo from PeekSend could not be sent at all (a local error with this status):
  // the row ends with that error.
  SweepFinished CommitSendError(const SweepSend& send, std::int32_t status, std::int64_t nowNs);

  // An echo reply carrying `sequence` arrived at `arrivedNs`. The row it names finishes,
  // unless it names no row, an attempt that is not the row's latest, a finished row or
  // an echo whose time-out had passed (late and duplicate replies change nothing).
  std::optional<SweepFinished> OnReply(std::uint16_t sequence, std::int64_t arrivedNs);
  // An ICMP error quoting the echo with `sequence`: matched as a reply is; the row
  // ends with `status` as its reason (no retry: the network has answered).
  std::optional<SweepFinished> OnError(std::uint16_t sequence, std::int32_t status, std::int64_t arrivedNs,
                                       std::int32_t icmp = -1);

  // Echoes whose time-out has passed at `nowNs`: their row is queued for its retry (and
  // added to `retrying` when given), or, after its last attempt, finished as Timeout
  // (returned).
  std::vector<SweepFinished> Expire(std::int64_t nowNs, std::vector<std::int32_t>* retrying = nullptr);

  // No echo is sent from now on (first sends nor retries); echoes in flight still
  // finish by an answer or their time-out, which is then final. Rows that were waiting
  // for their retry finish now as Timeout (returned).
  std::vector<SweepFinished> StopSending();

  // When something next falls due (a send the rate allows, or a time-out); nullopt when
  // nothing is left to wait for.
  std::optional<std::int64_t> NextWakeNs(std::int64_t nowNs) const;

  // Every row that had an echo sent has finished, and nothing is left to send.
  bool Done() const;

  // The wait for an answer from now on, for the echoes in flight too (the adaptive
  // time-out shortens it once round trips are known).
  void SetTimeoutNs(std::int64_t timeoutNs);
  std::int64_t TimeoutNs() const { return settings_.TimeoutNs; }

  // The rate is shared with the probes of a second look (LivenessPlan): whether it
  // allows one more send at `nowNs`, taking that slot, and when it next will.
  bool SlotFree(std::int64_t nowNs) const { return nowNs >= nextDueNs_; }
  void TakeSlot(std::int64_t nowNs);
  // The caller had nothing to send while the rate allowed it: the next send starts the
  // schedule afresh instead of making up for the pause (no burst after a quiet spell).
  void MarkIdle() { idle_ = true; }
  std::int64_t NextSlotNs() const { return nextDueNs_; }

  std::int32_t Rows() const { return static_cast<std::int32_t>(rows_.size()); }
  // Rows with at least one echo sent.
  std::int32_t RowsStarted() const { return nextFirst_; }
  const SweepRowState& Row(std::int32_t row) const { return rows_[static_cast<std::size_t>(row)]; }
  std::int32_t RowsFinished() const { return finished_; }

  // The row and attempt a sequence names, or nullopt when it names none of this plan.
  std::optional<SweepSend> Decode(std::uint16_t sequence) const;

 private:
  struct Deadline {
    std::int32_t Row;
    std::int64_t SentNs;  // identifies the echo: a row's later echo has a later time
  };
  std::optional<SweepFinished> Match(std::uint16_t sequence, std::int64_t arrivedNs);
  std::int64_t DueOfNextSend() const;
  // When the batch limit lets the next row have its first echo.
  std::int64_t BatchDueNs() const;
  bool SomethingToSend() const;

  SweepSettings settings_;
  std::int64_t intervalNs_;
  std::vector<SweepRowState> rows_;
  std::int32_t nextFirst_ = 0;         // the next row never sent
  std::deque<std::int32_t> retries_;   // rows waiting for their retry, in time-out order
  std::deque<Deadline> deadlines_;     // echoes in flight, in send order (so in due order)
  std::int64_t nextDueNs_;             // when the rate next allows a send
  std::int32_t finished_ = 0;
  bool stopped_ = false;
  bool idle_ = false;
};

}  // namespace korvane
