#pragma once
// Learns when children this process started have ended, from SIGCHLD: the handler only
// writes a byte to each watch's pipe, and the event loop reaps. Only children handed to
// Watch are reaped here (another part of the program may wait for its own), and the
// ended one is found by asking the kernel for a zombie, not by polling every child.
#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <unordered_set>

#include "core/result.h"
#include "platform/process/process_spawn.h"

namespace korvane {

class ChildExitWatch : public QObject {
  Q_OBJECT
 public:
  explicit ChildExitWatch(QObject* parent = nullptr);
  ~ChildExitWatch() override;
  ChildExitWatch(const ChildExitWatch&) = delete;
  ChildExitWatch& operator=(const ChildExitWatch&) = delete;

  // Opens the pipe and hooks SIGCHLD (once per process, passing it on to any handler
  // that was there before).
  Status Install();
  // Reaps `child` when it ends and emits `ended` for it.
  void Watch(ProcessId child);
  int Watched() const { return static_cast<int>(children_.size()); }
  // Reaps every watched child that has ended, now.
  void ReapEnded();

 signals:
  // A watched child has ended and was reaped; `clean`: it exited with status 0.
  void ended(ProcessId child, bool clean);

 private:
  bool ReapOne(ProcessId child);
  void ReapEachWatched();
  void Drain();

  int fds_[2] = {-1, -1};
  int slot_ = -1;
  bool recheckPosted_ = false;  // a look from the event loop is already on its way
  std::unordered_set<ProcessId> children_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane
