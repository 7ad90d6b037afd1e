#include "platform/process/child_exit_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMetaObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

// The write ends of every watch's pipe, plus one (0: a free slot): the handler's only
// state, async-signal-safe.
constexpr std::size_t kSlots = 8;
std::array<std::atomic<int>, kSlots> g_writeEnds{};
struct sigaction g_previous {};

void OnChildSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  const char byte = 1;
  for (const auto& end : g_writeEnds)
    if (const int fd = end.load() - 1; fd >= 0) [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  // A handler that was there before (another part of the program) still hears it.
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) g_previous.sa_sigaction(signal, info, context);
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler) {
    g_previous.sa_handler(signal);
  }
  errno = saved;
}

Status HookChildSignal() {
  static std::once_flag once;
  static int error = 0;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnChildSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    ::sigemptyset(&action.sa_mask);
    if (::sigaction(SIGCHLD, &action, &g_previous) != 0) error = errno;
  });
  if (error) return SystemFailure("cannot hook SIGCHLD", error);
  return Ok();
}

}  // namespace

ChildExitWatch::ChildExitWatch(QObject* parent) : QObject(parent) {}

ChildExitWatch::~ChildExitWatch() {
  if (slot_ >= 0) g_writeEnds[static_cast<std::size_t>(slot_)].store(0);
  notifier_.reset();
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

Status ChildExitWatch::Install() {
  if (fds_[0] >= 0) return Ok();
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return SystemFailure("cannot make the child exit pipe", errno);
  for (std::size_t i = 0; i < kSlots && slot_ < 0; ++i) {
    int free = 0;
    if (g_writeEnds[i].compare_exchange_strong(free, fds_[1] + 1)) slot_ = static_cast<int>(i);
  }
  if (slot_ < 0) return Fail("too many child exit watches in one process");
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
  return HookChildSignal();
}

void ChildExitWatch::Watch(ProcessId child) {
  children_.insert(child);
  // A child that ended before it was handed here (before this watch was installed, or
  // while the last drain ran) sends no further SIGCHLD: look once more from the loop.
  // One look covers every child watched meanwhile: a scan hands over thousands.
  if (recheckPosted_) return;
  recheckPosted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        recheckPosted_ = false;
        ReapEnded();
      },
      Qt::QueuedConnection);
}

bool ChildExitWatch::ReapOne(ProcessId child) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG) != 0) {
    if (errno != ECHILD) return false;
    info.si_code = 0;  // not ours to wait for any more: it has gone
  } else if (info.si_pid == 0) {
    return false;  // still running
  }
  children_.erase(child);
  emit ended(child, info.si_code == CLD_EXITED && info.si_status == 0);
  return true;
}

void ChildExitWatch::ReapEachWatched() {
  const std::vector<ProcessId> children(children_.begin(), children_.end());
  const QPointer<ChildExitWatch> self(this);
  for (ProcessId child : children) {
    if (!self) return;
    ReapOne(child);
  }
}

void ChildExitWatch::ReapEnded() {
  const QPointer<ChildExitWatch> self(this);
  // The kernel names an ended child without reaping it (WNOWAIT): one of ours is reaped
  // at once. A zombie that is not ours stays for its owner; then ours are asked one by
  // one, which only happens while such a zombie waits.
  while (self && !children_.empty()) {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) return;
    if (!children_.contains(info.si_pid)) return ReapEachWatched();
    if (!ReapOne(info.si_pid)) return;
  }
}

void ChildExitWatch::Drain() {
  char bytes[64];
  while (::read(fds_[0], bytes, sizeof bytes) > 0) {
  }
  ReapEnded();
}

}  // namespace korvane
