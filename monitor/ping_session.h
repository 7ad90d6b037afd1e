#pragma once
// The ping session: one echo per tick of Timer1, a transcript line per echo, running
// statistics. QtCore only; the window and korvane-cli are views of it.
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/echo_status.h"
#include "core/ping_format.h"
#include "core/ping_stats.h"
#include "core/probe_settings.h"
#include "core/process_state.h"
#include "core/transcript_pager.h"
#include "monitor/ping_log.h"
#include "monitor/session_view.h"
#include "platform/echo_probe.h"

namespace korvane {

class PingSession : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<LocalTime()>;
  using SaveTarget = std::function<void(const std::string&)>;

  PingSession(EchoProbe& probe, NameResolver& resolver, SessionView& view, ProcessState& shared,
              Clock clock = {}, QObject* parent = nullptr);

  // The probe settings. A new interval applies at once, also to a running session; the
  // rest from the next echo. Change one field by reading, changing and setting them all.
  const PingSettings& Settings() const { return settings_; }
  void SetSettings(const PingSettings& settings);

  // Called with the untrimmed target text at the end of every start that got that far;
  // the saved list adds it unless it is empty or listed already.
  SaveTarget OnSaveTarget;

  // The ping log this session writes; auto-saving is off until a file is chosen.
  PingLog& Log() { return log_; }
  const PingLog& Log() const { return log_; }
  // A log line or the closing block could not be written since the session object was
  // made (auto-saving was then turned off).
  bool LogWriteFailed() const { return logWriteFailed_; }

  // Operations.
  void StartPingSession(const std::string& textIP);
  void ProbeTick();
  void StopPingSession();

  // State, readable by views and tests.
  const PingStats& Stats() const { return stats_; }
  const ReplyRing& Ring() const { return *ring_; }
  const TranscriptPager& Pager() const { return pager_; }
  bool SessionRunning() const { return running_; }
  const std::string& SessionTarget() const { return target_; }
  std::int32_t NextSequence() const { return nextSequence_; }
  int RingIndex() const { return ringIndex_; }
  const QTimer& Timer1() const { return timer_; }

 signals:
  void sessionStarted();
  void sessionStopped();
  void lineAppended();  // an echo line was printed and the statistics updated
  // A log write failed: the user was told once and auto-saving is off.
  void logSavingStopped();

 private:
  bool ResolveTarget(const std::string& textIP);
  bool BeginSession();
  void RunProbe();
  void RotationStep();
  void AppendTranscriptLine(const ReplyRecord& record, const EchoOutcome& outcome);
  void TellLogFailure(const Status& written);
  void ResetSessionStats();
  void ResetPageRing();
  void PrintCounted(const std::string& lineText, TranscriptPager::Step step);

  EchoProbe& probe_;
  NameResolver& resolver_;
  SessionView& view_;
  ProcessState& shared_;
  Clock clock_;
  QTimer timer_;
  PingSettings settings_;
  PingLog log_;

  PingStats stats_;
  std::unique_ptr<ReplyRing> ring_;               // allocated once, reused page by page
  std::unique_ptr<EchoReplyBuffer> reply_;        // the reply record, kept between echoes
  TranscriptPager pager_;
  bool running_ = false;
  std::string target_;              // address the echoes go to
  std::int32_t nextSequence_ = 1;
  std::int16_t ringIndex_ = 0;
  bool firstTickDue_ = false;  // Timer1 runs at 99 ms until the first echo went out
  std::int16_t rotationTick_ = -1;
  std::int16_t rotationIndex_ = 0;
  std::int16_t rotationFirstStep_ = 0;
  bool inTick_ = false;     // a tick never starts inside a tick
  bool inStart_ = false;    // nor a start inside a start
  bool unavailableTold_ = false;
  bool logWriteFailed_ = false;
};

}  // namespace korvane
