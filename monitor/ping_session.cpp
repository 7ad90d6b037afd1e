#include "monitor/ping_session.h"

#include <QDateTime>
#include <stdexcept>

#include "core/address_rules.h"
#include "platform/event_yield.h"

namespace korvane {

int SizeRepeat(int size) {
  switch (size) {
    case 16: return 1;
    case 32: return 2;
    case 64: return 4;
    case 128: return 8;
    case 256: return 16;
    case 512: return 32;
    case 1024: return 64;
    case 2048: return 128;
    case 4096: return 256;
    case 8192: return 512;
    case 16000: return 1000;
    case 32000: return 2000;
    default: return 0;
  }
}

namespace {
LocalTime SystemLocalTime() {
  QDateTime now = QDateTime::currentDateTime();
  return {now.date().month(), now.date().day(), now.time().hour(), now.time().minute(),
          now.time().second()};
}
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
  timer_.setInterval(600);
  connect(&timer_, &QTimer::timeout, this, &PingSession::ProbeTick);
}

void PingSession::SetInterval(int ms) { timer_.setInterval(ms); }
int PingSession::Interval() const { return timer_.interval(); }

void PingSession::StartPingSession(const std::string& textIP) {
  // Page and rotation state reset, also when this press only starts another instance.
  pager_.HeaderAllowance = 0;
  rotationTick_ = -1;
  rotationIndex_ = 0;
  shared_.ReportMode = ReportMode::Ping;
  if (RotatingMode) {
    ProbePayload = RotationPayloads[0];
    rotationFirstStep_ = 1;
  }
  if (running_) {
    view_.StartAnotherInstance(TrimSpaces(textIP));
    return;
  }
  if (inStart_) return;  // a second press while this start is still yielding
  inStart_ = true;
  try {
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
    } else {
      shared_.SessionHostText = target_;
      std::string name = target_;
      std::string address =
          WaitOffThread([this, name] { return resolver_.ResolveHostName(name); });
      if (address.empty()) {
        view_.PrintLine(std::string(CheckingBlankLine));
        view_.PrintLine(UnknownHostLine(target_));
        inStart_ = false;
        return;
      }
      target_ = address;
    }

    view_.ClearTranscript();
    ringIndex_ = 0;
    nextSequence_ = 1;
    if (Log && !Log->PingLogPath.empty()) Log->OpenStream();
    std::size_t bytes = RotatingMode ? RotationPayloads[0].size() : ProbePayload.size();
    view_.PrintLine(SessionHeaderText(target_, bytes));
    stats_.Target = FixedText(target_, 15);
    savedInterval_ = timer_.interval();
    timer_.setInterval(99);  // the first echo goes out at once, the rest at the interval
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
  } catch (const std::exception& e) {
    view_.ShowFailure(std::string(e.what()) + " ()");
    inStart_ = false;
    return;
  }
  inStart_ = false;
  if (OnSaveTarget) OnSaveTarget(textIP);
}

void PingSession::ProbeTick() {
  if (inTick_) return;  // a tick that falls due while a step is still running is dropped
  inTick_ = true;
  if (timer_.interval() == 99) timer_.setInterval(savedInterval_);
  if (RotatingMode && ++rotationTick_ > 3) RotationStep();
  try {
    RunProbe();
  } catch (const std::exception& e) {
    view_.ShowFailure(std::string(e.what()) + " ()");
  }
  if (CountLimit > 0 && stats_.Sent >= CountLimit) StopPingSession();
  inTick_ = false;
}

void PingSession::RotationStep() {
  rotationIndex_ = static_cast<std::int16_t>(rotationIndex_ + rotationFirstStep_);
  rotationFirstStep_ = 0;
  PrintCounted(std::string(RotationBlankLine), pager_.AppendBlank());
  ++ringIndex_;  // the blank line's slot stays empty
  ProbePayload = RotationPayloads.at(static_cast<std::size_t>(rotationIndex_));
  ReplyRecord& header = (*ring_)[ringIndex_];
  std::string text = RotationHeaderText(ProbePayload.size());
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
  std::string payload = ProbePayload;
  std::int32_t timeout = ProbeTimeout;
  EchoReplyBuffer* reply = reply_.get();
  std::int32_t status = WaitOffThread(
      [this, address, payload, timeout, reply] { return probe_.SendEcho(address, payload, timeout, *reply); });
  std::string statusText = EchoStatusText(status);
  stats_.Sent += 1;
  std::string stamp = FormatTimeStamp(clock_());

  ReplyRecord& record = (*ring_)[ringIndex_];
  record.SeqNumber = nextSequence_;
  record.RoundTripMs = static_cast<std::int32_t>(reply->RoundTripTime);
  record.ReplyTtl = reply->Ttl;

  std::string line;
  if (statusText.find("success") != std::string::npos) {
    std::int32_t rtt = record.RoundTripMs;
    std::string seq = FormatSequenceNumber(nextSequence_);
    line = ReplyLineText(seq, stamp, target_, rtt, record.ReplyTtl);
    if (rtt <= 0) rtt = 1;  // a reply under a millisecond counts as one
    stats_.RecordReply(rtt, record.ReplyTtl);
  } else {
    line = FailureLineText(FormatSequenceNumber(nextSequence_), stamp, statusText);
    stats_.RecordLoss();
  }
  record.LineText = FixedText(line, 100);

  YieldEvents(100);
  AppendTranscriptLine(record);
  view_.SetScrollMaximum(pager_.ScrollMaximum());
  view_.ShowStats(StatsPanelText(stats_, shared_.SessionHostText));
  ++ringIndex_;
  ++nextSequence_;
  emit lineAppended();
}

void PingSession::AppendTranscriptLine(const ReplyRecord& record) {
  std::string text = record.LineText;
  text.erase(text.find_last_not_of(' ') + 1);  // the padding is not shown
  TranscriptPager::Step step = pager_.AppendEcho();
  PrintCounted(text, step);
  if (Log) Log->WriteLogLine(record.LineText);
  if (step.newPage) {
    ringIndex_ = 0;
    ResetPageRing();
  }
}

void PingSession::StopPingSession() {
  timer_.stop();
  bool wasRunning = running_;
  running_ = false;
  view_.SetScrollValue(TranscriptPager::ScrollToEndValue(pager_.ScrollMaximum()));
  if (wasRunning && Log) Log->WriteClosingBlock(stats_);
  if (wasRunning) emit sessionStopped();
}

void PingSession::ResetSessionStats() {
  stats_.Reset();
  ring_->ClearSlots(0, 999);
}

void PingSession::ResetPageRing() { ring_->ClearSlots(0, 409); }

}  // namespace korvane
