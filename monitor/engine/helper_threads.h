#pragma once
// Blocking calls (a name lookup) on helper threads, so the user-interface thread
// never waits for them. Each call's result comes back to the owner's thread as a queued
// call. When the owner goes away, results still to come are dropped and the threads that
// still run are waited for: they call the resolver the owner was given, which must
// outlive it, and write only to slots of their own.
#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace korvane {

class HelperThreads {
 public:
  // Results are handed to `receiver`'s thread; `receiver` owns this object.
  explicit HelperThreads(QObject* receiver) : gate_(std::make_shared<Gate>()) {
    gate_->receiver = receiver;
  }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads() { Shutdown(); }

  // Runs `work()` on a new thread; then `done(result)` on the receiver's thread, unless
  // the owner has gone by then. `work` must hold copies of what it reads. Throws
  // std::system_error when no thread can be started.
  template <class Work, class Done>
  void Run(Work work, Done done) {
    ReapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([gate = gate_, finished, call = MakeCall(std::move(work), std::move(done))] {
      call(*gate);
      finished->store(true);
    });
    running_.push_back({std::move(thread), finished});
  }

  // No result is handed back any more; returns once every helper thread has ended.
  void Shutdown() {
    {
      std::lock_guard<std::mutex> lock(gate_->mutex);
      gate_->receiver = nullptr;
    }
    for (Running& r : running_) r.thread.join();
    running_.clear();
  }

 private:
  struct Gate {
    std::mutex mutex;
    QObject* receiver = nullptr;
  };
  using Call = std::function<void(Gate&)>;

  // The work and the hand-back of its result as one call.
  template <class Work, class Done>
  static Call MakeCall(Work work, Done done) {
    auto parts = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    return [parts](Gate& gate) {
      auto result = parts->first();
      // Posting under the lock: the owner cannot be destroyed meanwhile, and a call
      // posted before it goes is removed with it, never run.
      std::lock_guard<std::mutex> lock(gate.mutex);
      if (gate.receiver) {
        QMetaObject::invokeMethod(
            gate.receiver,
            [parts, result = std::move(result)]() mutable { parts->second(std::move(result)); },
            Qt::QueuedConnection);
      }
    };
  }

  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };

  // Threads that have ended are joined at once (joining them does not wait).
  void ReapFinished() {
    for (auto it = running_.begin(); it != running_.end();) {
      if (it->finished->load()) {
        it->thread.join();
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::shared_ptr<Gate> gate_;
  std::list<Running> running_;
};

}  // namespace korvane
