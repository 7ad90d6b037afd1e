#include "scanner/engine/worker_launcher.h"

namespace korvane {

ProcessWorkerLauncher::ProcessWorkerLauncher(QObject* parent) : QObject(parent), watching_(watch_.Install()) {
  connect(&watch_, &ChildExitWatch::ended, this, [this](ProcessId child, bool clean) {
    const auto found = launches_.find(child);
    if (found == launches_.end()) return;
    const LaunchId launch = found->second;
    launches_.erase(found);
    TellEnded(launch, clean);
  });
}

ProcessWorkerLauncher::~ProcessWorkerLauncher() { watch_.ReapEnded(); }

Result<LaunchId> ProcessWorkerLauncher::LaunchWorker(const std::string& workerPath, const std::string& commandLine) {
  // Without SIGCHLD no end would be heard: a lost worker would hang the scan.
  if (!watching_) return Fail("Cannot watch the scan workers: " + watching_.error());
  // A worker that can send no echo would report every address as dead.
  if (icmpCheck_) {
    if (std::string why = icmpCheck_(); !why.empty()) return Fail(why);
  }
  const SpawnOptions options{.input = ChildStream::DevNull(),
                             .output = ChildStream::DevNull(),
                             .error = workerErrors_,
                             .ownProcessGroup = true};
  Result<ProcessId> child = SpawnProcess(workerPath, {workerPath, commandLine}, options);
  if (!child.ok()) return Fail("Cannot start the scan worker " + child.error());
  launches_[*child] = ++lastLaunch_;
  watch_.Watch(*child);
  return lastLaunch_;
}

int ProcessWorkerLauncher::ReapEnded() {
  watch_.ReapEnded();
  return Unreaped();
}

}  // namespace korvane
