#pragma once
// Starting scan workers: the controller hands a worker file and its command line to a
// launcher; tests give it one that answers with reports instead of starting processes.
#include <QObject>
#include <QTimer>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/process_spawn.h"

namespace korvane {

class WorkerLauncher {
 public:
  virtual ~WorkerLauncher() = default;
  // Starts `workerPath` with the one argument `commandLine`, without waiting for it.
  // Fails with the system's description when it cannot be started.
  virtual Status LaunchWorker(const std::string& workerPath, const std::string& commandLine) = 0;
};

// The real launcher. A worker gets no terminal input and no standard output (korvane-cli
// prints its result there), keeps standard error for its own failure text, starts with
// default signal handling, and runs in a process group of its own, so a Ctrl+C meant
// for korvane-cli does not cut its probes short. Workers are not waited for: each one
// started here is reaped, by its process id, as soon as a poll finds it ended, so none
// stays a zombie. Children that are still running when the launcher goes away are
// reaped by the system once this process has ended.
class ProcessWorkerLauncher : public QObject, public WorkerLauncher {
  Q_OBJECT
 public:
  explicit ProcessWorkerLauncher(QObject* parent = nullptr);
  ~ProcessWorkerLauncher() override;

  Status LaunchWorker(const std::string& workerPath, const std::string& commandLine) override;

  // Reaps every started worker that has ended; returns how many are still running.
  int ReapEnded();
  int Unreaped() const { return static_cast<int>(children_.size()); }

 private:
  std::vector<ProcessId> children_;
  QTimer reapTimer_;  // runs while a started worker has not been reaped
};

}  // namespace korvane
