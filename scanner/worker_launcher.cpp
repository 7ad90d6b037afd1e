#include "scanner/worker_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace korvane {
namespace {

// How often ended workers are looked for while some are outstanding. A worker lives for
// a few seconds, so a zombie lasts a fraction of a second at most.
constexpr int kReapIntervalMs = 250;

// Signals a worker must not inherit as ignored or caught.
constexpr int kDefaultSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
                                   SIGCHLD, SIGUSR1, SIGUSR2};

}  // namespace

ProcessWorkerLauncher::ProcessWorkerLauncher(QObject* parent) : QObject(parent) {
  reapTimer_.setInterval(kReapIntervalMs);
  connect(&reapTimer_, &QTimer::timeout, this, [this] { ReapEnded(); });
}

ProcessWorkerLauncher::~ProcessWorkerLauncher() { ReapEnded(); }

bool ProcessWorkerLauncher::LaunchWorker(const std::string& workerPath, const std::string& commandLine,
                                         std::string* error) {
  ReapEnded();
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  for (int signal : kDefaultSignals) sigaddset(&defaults, signal);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::string program = workerPath;
  std::string argument = commandLine;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = -1;
  const int rc = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    if (error) *error = "Cannot start the scan worker " + workerPath + ": " + std::strerror(rc);
    return false;
  }
  children_.push_back(child);
  if (!reapTimer_.isActive()) reapTimer_.start();
  return true;
}

int ProcessWorkerLauncher::ReapEnded() {
  std::size_t kept = 0;
  for (pid_t child : children_) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    // 0: still running. -1 with ECHILD: already reaped (SIGCHLD ignored by the process).
    if (done == 0 || (done < 0 && errno == EINTR)) children_[kept++] = child;
  }
  children_.resize(kept);
  if (children_.empty()) reapTimer_.stop();
  return static_cast<int>(children_.size());
}

}  // namespace korvane
