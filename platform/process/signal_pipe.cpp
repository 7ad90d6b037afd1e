#include "platform/process/signal_pipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QPointer>

#include "platform/process/os_error.h"

namespace korvane {
namespace {

int g_writeEnd = -1;  // the handler's only state: async-signal-safe write target

void OnSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  if (g_writeEnd >= 0) [[maybe_unused]] ssize_t n = ::write(g_writeEnd, &byte, 1);
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {}

SignalPipe::~SignalPipe() {
  if (fds_[1] >= 0) {
    // Once a stop is under way, a repeat of the signal must not kill the cleanup that
    // follows: `timeout`, for one, sends it to the child and again to its group.
    struct sigaction action {};
    action.sa_handler = received_ ? SIG_IGN : SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    for (int signal : handled_) ::sigaction(signal, &action, nullptr);
    g_writeEnd = -1;
  }
  notifier_.reset();
  for (int fd : fds_)
    if (fd >= 0) ::close(fd);
}

Status SignalPipe::Install(std::initializer_list<int> numbers) {
  handled_.assign(numbers);
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
    return SystemFailure("cannot make the signal pipe", errno);
  g_writeEnd = fds_[1];
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  for (int signal : handled_) ::sigaction(signal, &action, nullptr);
  return Ok();
}

void SignalPipe::Drain() {
  std::vector<int> numbers;
  char bytes[16];
  for (ssize_t n; (n = ::read(fds_[0], bytes, sizeof bytes)) > 0;)
    numbers.insert(numbers.end(), bytes, bytes + n);
  if (numbers.empty()) return;
  received_ = true;
  // A handler may end this object (a quit tears the front end down).
  const QPointer<SignalPipe> self(this);
  for (const int number : numbers) {
    if (!self) return;
    emit signalled(number);
  }
}

}  // namespace korvane
