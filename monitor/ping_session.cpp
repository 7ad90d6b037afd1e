#include "monitor/ping_session.h"

#include <QDateTime>
#include <stdexcept>

#include "core/address_rules.h"
#include "platform/event_yield.h"

namespace korvane {

namespace {
LocalTime SystemLocalTime() {
  QDateTime now = QDateTime::currentDateTime();
  return {now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
          now.time().second()};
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
      ring_(std::make_unique<ReplyRing>()),
      reply_(std::make_unique<EchoReplyBuffer>()) {
  timer_.setObjectName("Timer1");
  timer_.setInterval(settings_.IntervalMs);
  connect(&timer_, &QTimer::timeout, this, &PingSession::ProbeTick);
}

void PingSession::SetSettings(const PingSettings& settings) {
  if (settings.IntervalMs != settings_.IntervalMs) timer_.setInterval(settings.IntervalMs);
  settings_ = settings;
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
  bool started = false;
  try {
    started = ResolveTarget(textIP) && BeginSession();
  } catch (const std::exception& e) {  // the helper thread of a blocking call did not start
    view_.ShowFailure(std::string(e.what()) + " ()");
  }
  inStart_ = false;
  if (started && OnSaveTarget) OnSaveTarget(textIP);
}

// The "checking" steps: the transcript prepared and the target made an address. False,
// with the line said, for a name that does not resolve.
bool PingSession::ResolveTarget(const std::string& textIP) {
  view_.SetSessionLook(0);
  YieldEvents(5001);
  view_.SetSessionLook(1);
  timer_.stop();

  view_.ClearTranscript();
  view_.ShowTranscript();
  view_.PrintLine(std::string(CheckingBlankLine));
  view_.PrintLine(std::string(CheckingLine));

  ResetSessionStats();
  view_.ShowStats("");
  pager_.ResetCount();
  YieldEvents(501);

  target_ = TrimSpaces(textIP);
  if (ValidateTarget(target_) != InvalidAddressMarker) {
    // Typed as an address: pinged exactly as typed, also when malformed.
    shared_.SessionHostText.clear();
    return true;
  }
  shared_.SessionHostText = target_;
  std::string name = target_;
  std::string address = WaitOffThread([this, name] { return resolver_.ResolveHostName(name); });
  if (address.empty()) {
    view_.PrintLine(std::string(CheckingBlankLine));
    view_.PrintLine(UnknownHostLine(target_));
    return false;
  }
  target_ = address;
  return true;
}

// The header printed and Timer1 started; false, with the failure told, when the log
// cannot be opened.
bool PingSession::BeginSession() {
  view_.ClearTranscript();
  ringIndex_ = 0;
  nextSequence_ = 1;
  if (log_.Saving()) {
    if (Status opened = log_.OpenStream(); !opened) {
      view_.ShowFailure(opened.error() + " ()");
      return false;
    }
  }
  view_.PrintLine(SessionHeaderText(target_, settings_.Payload.size()));
  stats_.Target = FixedText(target_, 15);
  timer_.setInterval(FirstTickMs);
  firstTickDue_ = true;
  timer_.start();
  running_ = true;
  pager_.StartFirstPage();
  stats_.MinTime = 9999;
  emit sessionStarted();

  std::string reason = probe_.UnavailableReason();
  if (!reason.empty() && !unavailableTold_) {
    unavailableTold_ = true;
    view_.ShowProbeUnavailable(reason);
  }
  return true;
}

void PingSession::ProbeTick() {
  if (inTick_) return;  // a tick that falls due while a step is still running is dropped
  inTick_ = true;
  if (firstTickDue_) {
    firstTickDue_ = false;
    timer_.setInterval(settings_.IntervalMs);
  }
  if (settings_.Rotating && ++rotationTick_ > 3) RotationStep();
  try {
    RunProbe();
  } catch (const std::exception& e) {  // the helper thread of the echo did not start
    view_.ShowFailure(std::string(e.what()) + " ()");
  }
  if (settings_.CountLimit > 0 && stats_.Sent >= settings_.CountLimit) StopPingSession();
  inTick_ = false;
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

void PingSession::RunProbe() {
  std::string address = TrimSpaces(target_);
  std::string payload = settings_.Payload;
  std::int32_t timeout = settings_.TimeoutMs;
  EchoReplyBuffer* reply = reply_.get();
  std::int32_t status = WaitOffThread(
      [this, address, payload, timeout, reply] { return probe_.SendEcho(address, payload, timeout, *reply); });
  const EchoOutcome outcome = OutcomeOf(status, *reply);
  stats_.RecordEcho(outcome);
  std::string stamp = FormatTimeStamp(clock_());

  ReplyRecord& record = (*ring_)[ringIndex_];
  record.SeqNumber = nextSequence_;
  record.RoundTripMs = outcome.RoundTripMs;
  record.ReplyTtl = outcome.Ttl;
  std::string seqText = FormatSequenceNumber(nextSequence_);  // wraps nextSequence_ at 10000
  record.LineText = FixedText(EchoLineText(seqText, stamp, target_, outcome), 100);

  YieldEvents(100);
  AppendTranscriptLine(record, outcome);
  view_.SetScrollMaximum(pager_.ScrollMaximum());
  view_.ShowStats(StatsPanelText(stats_, shared_.SessionHostText));
  ++ringIndex_;
  ++nextSequence_;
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
  view_.ShowFailure(written.error() + ". Logging has stopped; the pings go on ()");
  emit logSavingStopped();
}

void PingSession::StopPingSession() {
  timer_.stop();
  bool wasRunning = running_;
  running_ = false;
  view_.SetScrollValue(TranscriptPager::ScrollToEndValue(pager_.ScrollMaximum()));
  if (wasRunning) TellLogFailure(log_.WriteClosingBlock(stats_));
  if (wasRunning) emit sessionStopped();
}

void PingSession::ResetSessionStats() {
  stats_.Reset();
  ring_->ClearSlots(0, 999);
}

void PingSession::ResetPageRing() { ring_->ClearSlots(0, 409); }

}  // namespace korvane
