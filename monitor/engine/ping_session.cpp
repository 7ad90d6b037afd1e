#include "monitor/engine/ping_session.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/address_rules.h"
#include "platform/process/event_yield.h"

namespace korvane {

namespace {
// localtime_r reads the time zone once, where QDateTime asks the file system about it at
// every call: once per echo that was a good part of an echo's cost.
LocalTime SystemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  return {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// The reply record's figures without its data: the session never reads the echoed data,
// and copying its 32000 bytes twice per echo cost more than the rest of the record.
void CopyReplyFigures(const EchoReplyBuffer& from, EchoReplyBuffer& to) {
  static_cast<EchoReplyFigures&>(to) = from;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int FirstTickMs = 99;  // the first echo goes out at once, the rest at the interval
}  // namespace

PingSession::PingSession(EchoProbe& probe, NameResolver& resolver, SessionView& view,
                         ProcessState& shared, Clock clock, QObject* parent)
    : QObject(parent),
      probe_(probe),
      resolver_(resolver),
      view_(view),
      shared_(shared),
      clock_(clock ? std::move(clock) : Clock(SystemLocalTime)),
      steady_(SteadyMs),
      ring_(std::make_unique<ReplyRing>()),
      reply_(std::make_unique<EchoReplyBuffer>()) {
  timer_.setObjectName("Timer1");
  timer_.setInterval(settings_.IntervalMs);
  connect(&timer_, &QTimer::timeout, this, &PingSession::ProbeTick);
  echoTimer_.setSingleShot(true);
  echoTimer_.setTimerType(Qt::PreciseTimer);
  connect(&echoTimer_, &QTimer::timeout, this, &PingSession::EchoTimeUp);
  // A thread per lookup, as many as wait: a start never waits behind the lookup of an
  // earlier one that a slow name server holds (its answer is dropped anyway).
  lookups_.setMaxThreadCount(std::numeric_limits<int>::max());
}

void PingSession::SetSettings(const PingSettings& settings) {
  if (settings.IntervalMs != settings_.IntervalMs) SetTickInterval(settings.IntervalMs);
  settings_ = settings;
}

PingSession::~PingSession() {
  // No answer is handed back any more: a lookup not begun is dropped, a running one
  // waited for, and the call it posted goes with this object, never run.
  lookups_.clear();
  lookups_.waitForDone();
}

void PingSession::SetSteadyClock(SteadyClock clock) { steady_ = clock ? std::move(clock) : SteadyClock(SteadyMs); }

void PingSession::SetTimerSwitch(TimerSwitch switchTimer) {
  timer_.stop();
  echoTimer_.stop();
  switchTimer_ = std::move(switchTimer);
}

void PingSession::StartTimer(SessionTimer which, int ms) {
  QTimer& timer = which == SessionTimer::Tick ? timer_ : echoTimer_;
  if (!switchTimer_) {
    timer.start(ms);
    return;
  }
  timer.setInterval(ms);
  (which == SessionTimer::Tick ? tickOn_ : echoTimeoutOn_) = true;
  switchTimer_(which, true, ms);
}

void PingSession::StopTimer(SessionTimer which) {
  if (!switchTimer_) {
    (which == SessionTimer::Tick ? timer_ : echoTimer_).stop();
    return;
  }
  bool& on = which == SessionTimer::Tick ? tickOn_ : echoTimeoutOn_;
  if (!on) return;
  on = false;
  switchTimer_(which, false, 0);
}

bool PingSession::TimerOn(SessionTimer which) const {
  if (switchTimer_) return which == SessionTimer::Tick ? tickOn_ : echoTimeoutOn_;
  return (which == SessionTimer::Tick ? timer_ : echoTimer_).isActive();
}

void PingSession::SetTickInterval(int ms) {
  if (switchTimer_ && tickOn_) StartTimer(SessionTimer::Tick, ms);
  else timer_.setInterval(ms);
}

void PingSession::StartPingSession(const std::string& textIP) {
  // Page and rotation state reset, also when this press only starts another instance.
  pager_.HeaderAllowance = 0;
  rotationTick_ = -1;
  rotationIndex_ = 0;
  shared_.ReportMode = ReportMode::Ping;
  if (settings_.Rotating) {
    settings_.Payload = settings_.RotationPayloads[0];
    rotationFirstStep_ = 1;
  }
  if (running_) {
    view_.StartAnotherInstance(TrimSpaces(textIP));
    return;
  }
  if (inStart_) return;  // a second press while this start is still yielding
  inStart_ = true;
  ++sessionId_;  // what an earlier start or session still has coming is dropped
  checking_ = false;
  bool started = false;
  try {
    if (CheckTarget(textIP)) started = BeginSession();
    else LookUp(textIP);  // the session starts when the answer comes
  } catch (const std::exception& e) {  // told, and the next start is not blocked
    view_.ShowFailure(e.what());
  }
  inStart_ = false;
  if (started && OnSaveTarget) OnSaveTarget(textIP);
}

// The "checking" steps: the transcript prepared and the target taken. True when it was
// typed as an address, false when it is a name to look up.
bool PingSession::CheckTarget(const std::string& textIP) {
  view_.SetSessionLook(0);
  YieldEvents(5001);
  view_.SetSessionLook(1);
  StopTimer(SessionTimer::Tick);

  view_.ClearTranscript();
  view_.ShowTranscript();
  view_.PrintLine(std::string(CheckingBlankLine));
  view_.PrintLine(std::string(CheckingLine));

  ResetSessionStats();
  view_.ShowStats("");
  pager_.ResetCount();
  YieldEvents(501);

  target_ = TrimSpaces(textIP);
  // A dotted address is taken as typed, unless only IPv6 is asked for: then the resolver
  // has its say (and refuses it).
  if (ValidateTarget(target_) != InvalidAddressMarker && resolver_.IPv4Allowed()) {
    // Typed as an address: pinged exactly as typed, also when malformed (then the echoes
    // go nowhere).
    targetAddress_ = TargetAddress(target_);
    shared_.SessionHostText.clear();
    return true;
  }
  // A name is shown under the statistics; an IPv6 address, looked up like a name so the
  // family asked for holds, is no name to show.
  shared_.SessionHostText = target_.find(':') == std::string::npos ? target_ : std::string();
  return false;
}

// The lookup runs on a pooled thread with copies of what it reads, and its answer comes
// back to this thread as a queued call; Stop or another start meanwhile drops it.
void PingSession::LookUp(const std::string& textIP) {
  const std::uint64_t id = sessionId_;
  NameResolver* resolver = &resolver_;
  lookups_.start([this, resolver, id, textIP, name = target_] {
    std::optional<IpAddress> address = resolver->ResolveHostName(name);
    QMetaObject::invokeMethod(
        this, [this, id, textIP, address = std::move(address)] { LookupDone(id, textIP, address); },
        Qt::QueuedConnection);
  });
  checking_ = true;
}

void PingSession::LookupDone(std::uint64_t id, const std::string& textIP, const std::optional<IpAddress>& address) {
  if (id != sessionId_ || !checking_) return;  // stopped, or another start came since
  checking_ = false;
  bool started = false;
  if (!address) {
    view_.PrintLine(std::string(CheckingBlankLine));
    view_.PrintLine(UnknownHostLine(target_));
  } else {
    target_ = address->ToString();
    // As for a typed target, the classic "no address" value goes nowhere.
    targetAddress_ = address->IsV4() && address->V4Value() == 0xFFFFFFFFu ? std::nullopt : address;
    started = BeginSession();
  }
  emit checkEnded();
  if (started && OnSaveTarget) OnSaveTarget(textIP);
}

// The header printed and Timer1 started; false, with the failure told, when the log
// cannot be opened.
bool PingSession::BeginSession() {
  view_.ClearTranscript();
  ringIndex_ = 0;
  nextSequence_ = 1;
  if (Status opened = log_.SessionStarts(); !opened) {
    view_.ShowFailure(opened.error());
    return false;
  }
  view_.PrintLine(SessionHeaderText(target_, settings_.Payload.size()));
  stats_.Target = FixedText(target_, 15);
  firstTickDue_ = true;
  StartTimer(SessionTimer::Tick, FirstTickMs);
  running_ = true;
  pager_.StartFirstPage();
  stats_.MinTime = 9999;
  sessionStartMs_ = steady_();
  emit sessionStarted();

  std::string reason = probe_.UnavailableReason();
  if (!reason.empty() && !unavailableTold_) {
    unavailableTold_ = true;
    view_.ShowProbeUnavailable(reason);
  }
  return true;
}

void PingSession::ProbeTick() {
  // A tick that falls due while an echo is out is dropped, also when that echo belongs
  // to a stopped session: the probe sends one echo at a time.
  if (!running_ || echoPending_) return;
  if (firstTickDue_) {
    firstTickDue_ = false;
    SetTickInterval(settings_.IntervalMs);
  }
  if (settings_.Rotating && ++rotationTick_ > 3) RotationStep();
  SendProbe();
}

void PingSession::RotationStep() {
  rotationIndex_ = static_cast<std::int16_t>(rotationIndex_ + rotationFirstStep_);
  rotationFirstStep_ = 0;
  PrintCounted(std::string(RotationBlankLine), pager_.AppendBlank());
  ++ringIndex_;  // the blank line's slot stays empty
  settings_.Payload = settings_.RotationPayloads.at(static_cast<std::size_t>(rotationIndex_));
  ReplyRecord& header = (*ring_)[ringIndex_];
  std::string text = RotationHeaderText(settings_.Payload.size());
  header.LineText = FixedText(text, 100);
  PrintCounted(text, pager_.AppendHeader());
  rotationTick_ = 0;
  ++ringIndex_;
  if (++rotationIndex_ > 3) rotationIndex_ = 0;
}

void PingSession::PrintCounted(const std::string& lineText, TranscriptPager::Step step) {
  if (step.scrollUp) view_.ScrollUpOneLine();
  if (step.newPage) view_.ClearTranscript();
  view_.PrintLine(lineText);
}

// The echo goes out from this thread and its answer is awaited in the event loop (no
// thread to wake per echo). The reply record keeps its last values from echo to echo, as a
// time-out leaves them.
void PingSession::SendProbe() {
  if (!echoSlot_) echoSlot_ = std::make_unique<EchoSlot>();
  CopyReplyFigures(*reply_, echoSlot_->reply);
  echoSlot_->bytes = settings_.Payload.size();
  echoSlot_->sentMs = steady_() - sessionStartMs_;
  echoId_ = sessionId_;
  echoPending_ = true;
  // The target is resolved by now; one that is still no address goes nowhere.
  const std::optional<IpAddress>& address = targetAddress_;
  if (!address) echoSlot_->reply.Status = EchoStatus::BadAddress;
  const bool out =
      address && probe_.BeginEcho(*address, settings_.Payload, settings_.TimeoutMs, echoSlot_->reply);
  if (!out) {  // answered or failed at once
    FinishEcho();
    return;
  }
  // The watch stays on between echoes (what comes then is read and dropped): turning it
  // on and off would wake the event loop twice per echo.
  const int fd = probe_.SocketToWatch();
  if (!echoNotifier_ || echoNotifier_->socket() != fd) {
    echoNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(echoNotifier_.get(), &QSocketNotifier::activated, this, &PingSession::EchoReadable);
  }
  StartTimer(SessionTimer::EchoTimeout, std::max(settings_.TimeoutMs, 0));
}

void PingSession::EchoReadable() {
  if (!echoSlot_) return;
  // Between echoes the slot is free: a late reply read into it is dropped, and the next
  // echo fills it afresh.
  if (!probe_.ReadEcho(echoSlot_->reply) || !TimerOn(SessionTimer::EchoTimeout)) return;
  FinishEcho();
}

void PingSession::EchoTimeUp() {
  // Public for callers that move time themselves: only an echo still out can time out.
  if (!echoSlot_ || !echoPending_) return;
  echoTimeoutOn_ = false;  // a switched time-out fires once, as the QTimer does
  // A timer may fire a little before the deadline the socket's clock keeps.
  if (std::int32_t left = probe_.ExpireEcho(echoSlot_->reply); left > 0) {
    StartTimer(SessionTimer::EchoTimeout, left);
    return;
  }
  FinishEcho();
}

void PingSession::FinishEcho() {
  StopTimer(SessionTimer::EchoTimeout);
  ProbeDone(echoId_, *echoSlot_);
}

void PingSession::ProbeDone(std::uint64_t id, const EchoSlot& slot) {
  if (id != sessionId_ || !running_) {  // the late echo of a stopped session
    echoPending_ = false;
    return;
  }
  CopyReplyFigures(slot.reply, *reply_);
  try {
    RecordProbe(id, slot);
  } catch (const std::exception& e) {
    view_.ShowFailure(e.what());
  }
  echoPending_ = false;
  if (id != sessionId_) return;  // a new session started while the line was yielding
  if (settings_.CountLimit > 0 && stats_.Sent >= settings_.CountLimit) StopPingSession();
}

// One echo's line and statistics. Stop during the yields still prints and counts it; a
// new start during them does not get it.
void PingSession::RecordProbe(std::uint64_t id, const EchoSlot& slot) {
  const EchoOutcome outcome = OutcomeOf(slot.reply.Status, *reply_);
  stats_.RecordEcho(outcome);
  std::string stamp = FormatTimeStamp(clock_());

  ReplyRecord& record = (*ring_)[ringIndex_];
  record.SeqNumber = nextSequence_;
  record.RoundTripMs = outcome.RoundTripMs;
  record.ReplyTtl = outcome.Ttl;
  std::string seqText = FormatSequenceNumber(nextSequence_);  // wraps nextSequence_ at 10000
  record.LineText = FixedText(EchoLineText(seqText, stamp, target_, outcome), 100);

  YieldEvents(100);
  if (id != sessionId_) return;
  AppendTranscriptLine(record, outcome);
  view_.SetScrollMaximum(pager_.ScrollMaximum());
  view_.ShowStats(StatsPanelText(stats_, shared_.SessionHostText));
  ++ringIndex_;
  ++nextSequence_;
  const EchoReport report{static_cast<std::int64_t>(stats_.Sent), target_, slot.bytes, outcome, slot.sentMs};
  if (OnEchoRecorded) OnEchoRecorded(report);
  emit echoRecorded(report);
  emit lineAppended();
}

void PingSession::AppendTranscriptLine(const ReplyRecord& record, const EchoOutcome& outcome) {
  std::string text = record.LineText;
  text.erase(text.find_last_not_of(' ') + 1);  // the padding is not shown
  TranscriptPager::Step step = pager_.AppendEcho();
  PrintCounted(text, step);
  TellLogFailure(log_.WriteEchoLine(record.LineText, outcome.Status));
  if (step.newPage) {
    ringIndex_ = 0;
    ResetPageRing();
  }
}

// The first failed write turns auto-saving off, so the user is told once and the log
// never holds lines with a gap; the session goes on.
void PingSession::TellLogFailure(const Status& written) {
  if (written) return;
  log_.StopSaving();
  logWriteFailed_ = true;
  view_.ShowFailure(written.error() + ". Logging has stopped; the pings go on");
  emit logSavingStopped();
}

void PingSession::StopPingSession() { EndSession(true); }

void PingSession::EndWithoutSummary() { EndSession(false); }

void PingSession::EndSession(bool writeSummary) {
  StopTimer(SessionTimer::Tick);
  const bool wasRunning = running_;
  const bool wasChecking = checking_;
  running_ = false;
  checking_ = false;
  view_.SetScrollValue(TranscriptPager::ScrollToEndValue(pager_.ScrollMaximum()));
  if (wasRunning && writeSummary) TellLogFailure(log_.WriteClosingBlock(stats_));
  if (wasRunning && !writeSummary) log_.CloseStream();
  log_.SessionEnds();
  if (wasChecking) emit checkEnded();
  if (wasRunning) emit sessionStopped();
}

void PingSession::ResetSessionStats() {
  stats_.Reset();
  ring_->ClearSlots(0, 999);
}

void PingSession::ResetPageRing() { ring_->ClearSlots(0, 409); }

}  // namespace korvane
