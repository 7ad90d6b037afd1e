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
#include "core/process_state.h"
#include "core/transcript_pager.h"
#include "monitor/ping_log.h"
#include "monitor/session_view.h"
#include "platform/echo_probe.h"

namespace korvane {

// Every payload is made of copies of this 16-character unit.
inline constexpr std::string_view PayloadUnit = "XXXXXXXXXXXXXXXX";

// Copies of PayloadUnit for a payload size of the rotating mode; 0 for sizes not offered.
int SizeRepeat(int size);

class PingSession : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<LocalTime()>;
  using SaveTarget = std::function<void(const std::string&)>;

  PingSession(EchoProbe& probe, NameResolver& resolver, SessionView& view, ProcessState& shared,
              Clock clock = {}, QObject* parent = nullptr);

  // Settings (start-up defaults: 600 ms, 32 bytes, 500 ms, never stop, no rotation).
  void SetInterval(int ms);  // applies at once, also to a running session
  int Interval() const;
  std::string ProbePayload = std::string(32, 'X');  // data of the next echo
  std::int32_t ProbeTimeout = 500;                  // ms
  std::int16_t CountLimit = 0;                      // 0 = never stop
  bool RotatingMode = false;                        // cycle through RotationPayloads
  std::array<std::string, 4> RotationPayloads{};    // the four payloads of the rotating mode

  // Called with the untrimmed target text at the end of every start that got that far;
  // the saved list adds it unless it is empty or listed already.
  SaveTarget OnSaveTarget;

  // The ping log the session writes to (the window's); none in a session without one.
  PingLog* Log = nullptr;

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

 private:
  void RunProbe();
  void RotationStep();
  void AppendTranscriptLine(const ReplyRecord& record);
  void ResetSessionStats();
  void ResetPageRing();
  void PrintCounted(const std::string& lineText, TranscriptPager::Step step);

  EchoProbe& probe_;
  NameResolver& resolver_;
  SessionView& view_;
  ProcessState& shared_;
  Clock clock_;
  QTimer timer_;

  PingStats stats_;
  std::unique_ptr<ReplyRing> ring_;               // allocated once, reused page by page
  std::unique_ptr<EchoReplyBuffer> reply_;        // the reply record, kept between echoes
  TranscriptPager pager_;
  bool running_ = false;
  std::string target_;              // address the echoes go to
  std::int32_t nextSequence_ = 1;
  std::int16_t ringIndex_ = 0;
  int savedInterval_ = 600;
  std::int16_t rotationTick_ = -1;
  std::int16_t rotationIndex_ = 0;
  std::int16_t rotationFirstStep_ = 0;
  bool inTick_ = false;     // a tick never starts inside a tick
  bool inStart_ = false;    // nor a start inside a start
  bool unavailableTold_ = false;
};

}  // namespace korvane
