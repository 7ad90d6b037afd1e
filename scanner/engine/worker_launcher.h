#pragma once
// Starting scan workers: the controller hands a worker file and its command line to a
// launcher; tests give it one that answers with reports instead of starting processes.
#include <QObject>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/result.h"
#include "platform/process/child_exit_watch.h"
#include "platform/process/process_spawn.h"

namespace korvane {

// Names one worker start, in the order of the starts (the first is 1).
using LaunchId = std::uint64_t;

class WorkerLauncher {
 public:
  // A started worker has ended; `clean`: with status 0 (every report it had was sent or
  // handed to its copy). Copies it started are not its end: they may still report.
  using EndedHandler = std::function<void(LaunchId launch, bool clean)>;

  virtual ~WorkerLauncher() = default;
  // Starts `workerPath` with the one argument `commandLine`, without waiting for it.
  // Fails with the system's description when it cannot be started.
  virtual Result<LaunchId> LaunchWorker(const std::string& workerPath, const std::string& commandLine) = 0;
  void SetEndedHandler(EndedHandler handler) { ended_ = std::move(handler); }

 protected:
  void TellEnded(LaunchId launch, bool clean) {
    if (ended_) ended_(launch, clean);
  }

 private:
  EndedHandler ended_;
};

// The real launcher. A worker gets no terminal input and no standard output (korvane-cli
// prints its result there), keeps standard error for its own failure text unless told
// otherwise, starts with default signal handling, and runs in a process group of its
// own, so a Ctrl+C meant for korvane-cli does not cut its probes short. Workers are not
// waited for: SIGCHLD tells when one has ended, and it is reaped then, so none stays a
// zombie. Children still running when the launcher goes away are reaped by the system
// once this process has ended.
class ProcessWorkerLauncher : public QObject, public WorkerLauncher {
  Q_OBJECT
 public:
  explicit ProcessWorkerLauncher(QObject* parent = nullptr);
  ~ProcessWorkerLauncher() override;

  // Where the workers' standard error goes: kept (the window's) or /dev/null, for a
  // front end that may end before its workers (their late messages would land on the
  // user's terminal after it).
  void SetWorkerErrors(ChildStream error) { workerErrors_ = error; }

  // Asked before every start: a text that says why a worker could send no echo refuses
  // the start with it (ChildIcmpUnavailableReason for the programs; none in tests whose
  // workers send nothing).
  void SetIcmpCheck(std::function<std::string()> check) { icmpCheck_ = std::move(check); }

  Result<LaunchId> LaunchWorker(const std::string& workerPath, const std::string& commandLine) override;

  // Reaps every started worker that has ended; returns how many are still running.
  int ReapEnded();
  int Unreaped() const { return static_cast<int>(launches_.size()); }

 private:
  ChildExitWatch watch_;
  Status watching_;
  ChildStream workerErrors_ = ChildStream::Keep();
  std::function<std::string()> icmpCheck_;
  std::unordered_map<ProcessId, LaunchId> launches_;
  LaunchId lastLaunch_ = 0;
};

}  // namespace korvane
