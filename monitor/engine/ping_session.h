#pragma once
// The ping session: one echo per tick of Timer1, a transcript line per echo, running
// statistics. QtCore only; the window and korvane-cli are views of it. The echo waits in
// the event loop and the name lookup on a pooled thread, so Stop, keys and menus act while
// they wait.
#include <QObject>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/echo_status.h"
#include "core/ip_address.h"
#include "core/ping_format.h"
#include "core/ping_stats.h"
#include "core/probe_settings.h"
#include "core/process_state.h"
#include "core/transcript_pager.h"
#include "monitor/engine/ping_log.h"
#include "monitor/engine/session_view.h"
#include "platform/net/echo_probe.h"

namespace korvane {

// The session's two timers.
enum class SessionTimer {
  Tick,         // Timer1: the next echo falls due (periodic)
  EchoTimeout,  // the echo out has waited its time-out (single shot)
};

class PingSession : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<LocalTime()>;
  // A steady clock in milliseconds, for when each echo went out; tests and benchmarks
  // set their own.
  using SteadyClock = std::function<std::int64_t()>;
  using SaveTarget = std::function<void(const std::string&)>;
  // Switches a timer on (due `ms` from now; Timer1 again every `ms` after) or off.
  using TimerSwitch = std::function<void(SessionTimer timer, bool on, int ms)>;

  // The probe and the resolver must outlive the session: a lookup still waiting when the
  // session goes is waited for then.
  PingSession(EchoProbe& probe, NameResolver& resolver, SessionView& view, ProcessState& shared,
              Clock clock = {}, QObject* parent = nullptr);
  ~PingSession() override;

  void SetSteadyClock(SteadyClock clock);
  // Empty (the default): the session runs Timer1 and the echo's time-out on QTimers of its
  // own. Set, before the first start: they are only switched through it, and the caller
  // calls ProbeTick and EchoTimeUp when they fall due (tests that move time themselves).
  void SetTimerSwitch(TimerSwitch switchTimer);

  // The probe settings. A new interval applies at once, also to a running session; the
  // rest from the next echo. Change one field by reading, changing and setting them all.
  const PingSettings& Settings() const { return settings_; }
  void SetSettings(const PingSettings& settings);

  // Called with the untrimmed target text at the end of every start that got that far;
  // the saved list adds it unless it is empty or listed already.
  SaveTarget OnSaveTarget;

  // One echo as it was counted, for front ends that show more than its line (the JSON
  // of korvane-cli): the session's running echo number (it does not wrap as the
  // transcript's does), the address it went to, the bytes of data it carried and what
  // it came to, microseconds included, and when it went out (milliseconds after the
  // session started).
  struct EchoReport {
    std::int64_t Number = 0;
    std::string Address;
    std::size_t Bytes = 0;
    EchoOutcome Outcome;
    std::int64_t SentMs = 0;
  };
  // Called after each echo's line was printed and the statistics updated, before the
  // echoRecorded signal, which any number of views may follow.
  std::function<void(const EchoReport&)> OnEchoRecorded;

  // The ping log this session writes; auto-saving is off until a file is chosen.
  PingLog& Log() { return log_; }
  const PingLog& Log() const { return log_; }
  // A log line or the closing block could not be written since the session object was
  // made (auto-saving was then turned off).
  bool LogWriteFailed() const { return logWriteFailed_; }

  // Operations. A start on a host name returns while the name is looked up; the session
  // starts when the answer comes (checkEnded tells either way). A tick sends the echo and
  // returns; its line comes when the reply or the time-out does. Stop acts at once: an
  // echo or a lookup still waiting is dropped when it ends.
  void StartPingSession(const std::string& textIP);
  void ProbeTick();
  // The echo's time-out fell due: it ends, or waits on for what the probe's own deadline
  // still leaves.
  void EchoTimeUp();
  void StopPingSession();
  // The program ends: the session ends like Stop, but the log gets no closing block.
  void EndWithoutSummary();

  // State, readable by views and tests.
  const PingStats& Stats() const { return stats_; }
  const ReplyRing& Ring() const { return *ring_; }
  const TranscriptPager& Pager() const { return pager_; }
  bool SessionRunning() const { return running_; }
  bool Checking() const { return checking_; }        // a typed name is being looked up
  bool EchoPending() const { return echoPending_; }  // an echo has not come back yet
  const std::string& SessionTarget() const { return target_; }
  std::int32_t NextSequence() const { return nextSequence_; }
  int RingIndex() const { return ringIndex_; }
  // Timer1's interval; it runs (isActive) only when no timer switch was set.
  const QTimer& Timer1() const { return timer_; }

 signals:
  void sessionStarted();
  void sessionStopped();
  void lineAppended();  // an echo line was printed and the statistics updated
  void echoRecorded(const korvane::PingSession::EchoReport& report);
  // The lookup of a start ended: the session runs, the name is unknown, or Stop came.
  void checkEnded();
  // A log write failed: the user was told once and auto-saving is off.
  void logSavingStopped();

 private:
  // The result of one echo.
  struct EchoSlot {
    EchoReplyBuffer reply;  // its Status is the echo's outcome
    std::size_t bytes = 0;  // data sent: the payload may rotate before the reply comes
    std::int64_t sentMs = 0;  // after the session start
  };

  bool CheckTarget(const std::string& textIP);
  void LookUp(const std::string& textIP);
  void LookupDone(std::uint64_t id, const std::string& textIP, const std::optional<IpAddress>& address);
  bool BeginSession();
  void SendProbe();
  void EchoReadable();
  void FinishEcho();
  void ProbeDone(std::uint64_t id, const EchoSlot& slot);
  void RecordProbe(std::uint64_t id, const EchoSlot& slot);
  void EndSession(bool writeSummary);
  void RotationStep();
  void AppendTranscriptLine(const ReplyRecord& record, const EchoOutcome& outcome);
  void TellLogFailure(const Status& written);
  void ResetSessionStats();
  void ResetPageRing();
  void PrintCounted(const std::string& lineText, TranscriptPager::Step step);
  // The two timers, on their QTimers or through the switch.
  void StartTimer(SessionTimer which, int ms);
  void StopTimer(SessionTimer which);
  bool TimerOn(SessionTimer which) const;
  void SetTickInterval(int ms);  // restarts Timer1 when it runs, as QTimer::setInterval does

  EchoProbe& probe_;
  NameResolver& resolver_;
  SessionView& view_;
  ProcessState& shared_;
  Clock clock_;
  SteadyClock steady_;
  std::int64_t sessionStartMs_ = 0;
  TimerSwitch switchTimer_;
  bool tickOn_ = false, echoTimeoutOn_ = false;  // the switched timers' state
  QTimer timer_;  // Timer1; its interval is kept here also when the timers are switched
  PingSettings settings_;
  PingLog log_;

  PingStats stats_;
  std::unique_ptr<ReplyRing> ring_;               // allocated once, reused page by page
  std::unique_ptr<EchoReplyBuffer> reply_;        // the reply record, kept between echoes
  TranscriptPager pager_;
  bool running_ = false;
  std::string target_;              // address the echoes go to, as the transcript shows it
  std::optional<IpAddress> targetAddress_;  // target_ read once; none: it is no address
  std::int32_t nextSequence_ = 1;
  std::int16_t ringIndex_ = 0;
  bool firstTickDue_ = false;  // Timer1 runs at 99 ms until the first echo went out
  std::int16_t rotationTick_ = -1;
  std::int16_t rotationIndex_ = 0;
  std::int16_t rotationFirstStep_ = 0;
  bool inStart_ = false;    // a start never starts inside a start
  bool checking_ = false;   // a start waits for its lookup
  bool echoPending_ = false;  // never two echoes in flight, also across sessions
  // Counts the starts; a lookup or an echo that ends under another number belongs to an
  // earlier start and is dropped.
  std::uint64_t sessionId_ = 0;
  bool unavailableTold_ = false;
  bool logWriteFailed_ = false;
  // The echo out or last sent: its slot, the session it belongs to, the watch on its
  // socket and its time-out.
  std::unique_ptr<EchoSlot> echoSlot_;
  std::uint64_t echoId_ = 0;
  std::unique_ptr<QSocketNotifier> echoNotifier_;
  QTimer echoTimer_;
  // Name lookups, off this thread (LookUp). ~PingSession waits for the ones still
  // running: they call the resolver and post their answer to this object.
  QThreadPool lookups_;
};

}  // namespace korvane
