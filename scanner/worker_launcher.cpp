#include "scanner/worker_launcher.h"

namespace korvane {
namespace {

// How often ended workers are looked for while some are outstanding. A worker lives for
// a few seconds, so a zombie lasts a fraction of a second at most.
constexpr int kReapIntervalMs = 250;

}  // namespace

ProcessWorkerLauncher::ProcessWorkerLauncher(QObject* parent) : QObject(parent) {
  reapTimer_.setInterval(kReapIntervalMs);
  connect(&reapTimer_, &QTimer::timeout, this, [this] { ReapEnded(); });
}

ProcessWorkerLauncher::~ProcessWorkerLauncher() { ReapEnded(); }

Status ProcessWorkerLauncher::LaunchWorker(const std::string& workerPath, const std::string& commandLine) {
  ReapEnded();
  const SpawnOptions options{.input = ChildStream::DevNull(),
                             .output = ChildStream::DevNull(),
                             .error = ChildStream::Keep(),
                             .ownProcessGroup = true};
  Result<ProcessId> child = SpawnProcess(workerPath, {workerPath, commandLine}, options);
  if (!child.ok()) return Fail("Cannot start the scan worker " + child.error());
  children_.push_back(*child);
  if (!reapTimer_.isActive()) reapTimer_.start();
  return Ok();
}

int ProcessWorkerLauncher::ReapEnded() {
  std::erase_if(children_, [](ProcessId child) { return ReapIfEnded(child); });
  if (children_.empty()) reapTimer_.stop();
  return static_cast<int>(children_.size());
}

}  // namespace korvane
