#include "console/class_dos.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "console/program_search.h"
#include "core/console_command.h"
#include "platform/event_yield.h"

extern char** environ;

namespace korvane {

namespace {

constexpr int kReadSize = 256;       // bytes per piece
constexpr int kYieldPasses = 101;    // event passes before and after each stop check
constexpr int kStopPollMs = 50;      // how soon a stop is seen while no output comes

// Moves a descriptor above the standard three, close-on-exec. A pipe end that landed on
// 0, 1 or 2 (the program was started with one of them closed) would otherwise be
// replaced or kept open in the child by the redirections.
int AboveStandard(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

// Starts `path` with `argv`, standard input from /dev/null and standard output and error
// into `writeFd`. The child gets default signal dispositions and an empty signal mask,
// so that writing to a closed pipe ends it as usual even if this process ignores
// SIGPIPE, and no descriptor of ours but the pipe. Returns the errno of a failure.
int Spawn(const std::string& path, const std::vector<std::string>& argv, int writeFd, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 1);
  posix_spawn_file_actions_adddup2(&actions, writeFd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = ::posix_spawn(pid, path.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Collects the child's exit status without ever waiting here: a child still running
// (after a stop, or one that closed its output early) is waited for on a helper
// thread, so it never stays behind as a zombie.
void Reap(pid_t pid) {
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != 0) return;  // reaped, or not ours to wait for
  std::thread([pid] {
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

enum class Wait { Ready, Interrupted };

// Lets events run until the read end has output (or has ended), a stop was requested,
// or the runner went away. The notifier wakes the event loop on output; the timer
// makes sure a stop set by some handler is seen while the program is silent.
Wait WaitForOutput(int fd, const bool* stop, const QPointer<ClassDos>& self) {
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  // Output that stays unread while a nested run holds the stack would otherwise wake
  // the event loop on every pass.
  QObject::connect(&notifier, &QSocketNotifier::activated, &notifier,
                   [&notifier] { notifier.setEnabled(false); });
  QTimer tick;
  tick.start(kStopPollMs);
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (self.isNull() || *stop) return Wait::Interrupted;
    if (!notifier.isEnabled()) return Wait::Ready;
  }
}

}  // namespace

ClassDos::ClassDos(bool& consoleStopRequested, QObject* parent)
    : ClassDos(consoleStopRequested, FindProgram, parent) {}

ClassDos::ClassDos(bool& consoleStopRequested, ProgramFinder findProgram, QObject* parent)
    : QObject(parent), stop_(consoleStopRequested), findProgram_(std::move(findProgram)) {}

ClassDos::~ClassDos() = default;

QString ClassDos::ExecuteCommand(const QString& commandLine) {
  if (!commandLine.isEmpty()) commandLine_ = commandLine;
  stop_ = false;

  const std::vector<std::string> words = SplitCommandLine(commandLine_.toStdString());
  if (words.empty()) {
    emit CriticalMessage(QStringLiteral("Command Line empty"));
    return {};
  }

  int ends[2];
  int readFd = -1;
  int writeFd = -1;
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    readFd = AboveStandard(ends[0]);
    writeFd = AboveStandard(ends[1]);
  }
  if (readFd < 0 || writeFd < 0) {
    const int error = errno;
    if (readFd >= 0) ::close(readFd);
    if (writeFd >= 0) ::close(writeFd);
    emit CriticalMessage(QStringLiteral("CreatePipe failed. Error: ") + QString::number(error));
    return {};
  }

  const ProgramFinder& find = findProgram_;
  const PlatformCommand command =
      MapToPlatformCommand(words, [&find](const std::string& name) { return !find(name).empty(); });
  const std::string path = command.Found ? find(command.Argv[0]) : std::string();
  pid_t pid = 0;
  if (path.empty() || Spawn(path, command.Argv, writeFd, &pid) != 0) {
    ::close(readFd);
    ::close(writeFd);
    emit CriticalMessage(QStringLiteral("File or command not found"));
    return {};
  }
  // Our copy of the write end goes, so the output ends once the program and everything
  // it started have closed theirs.
  ::close(writeFd);
  ::fcntl(readFd, F_SETFL, ::fcntl(readFd, F_GETFL) | O_NONBLOCK);
  childPid_ = pid;
  outputs_.clear();
  ++runDepth_;

  // Everything the loop needs lives here, so that it survives a nested run on this
  // runner and the runner's deletion by a handler.
  const QPointer<ClassDos> self(this);
  const bool* stop = &stop_;
  char buffer[kReadSize];
  int held = 0;         // bytes of a character cut by the previous read, kept at the front
  bool ended = false;   // the output has ended; only the closing empty piece is left
  for (;;) {
    ssize_t n = 0;
    if (!ended) {
      bool interrupted = false;
      for (;;) {
        n = ::read(readFd, buffer + held, kReadSize - held);
        // Output, its end, or a failed read, which ends it too.
        if (n >= 0 || (errno != EINTR && errno != EAGAIN)) break;
        if (errno == EAGAIN && WaitForOutput(readFd, stop, self) == Wait::Interrupted) {
          interrupted = true;
          break;
        }
      }
      if (interrupted) break;
    }
    const bool readSucceeded = n > 0;
    const int total = held + (readSucceeded ? static_cast<int>(n) : 0);
    const int whole = readSucceeded
                          ? static_cast<int>(CompleteUtf8Length(std::string_view(buffer, total)))
                          : total;
    const QString piece = QString::fromUtf8(buffer, whole);
    held = total - whole;
    std::memmove(buffer, buffer + whole, held);
    const bool closing = !readSucceeded && total == 0;
    if (!readSucceeded) ended = true;

    outputs_ += piece;
    emit ReceiveOutputs(piece);
    if (self.isNull()) break;
    YieldEvents(kYieldPasses);
    if (self.isNull() || *stop) break;
    YieldEvents(kYieldPasses);
    if (self.isNull() || closing) break;
  }

  ::close(readFd);
  Reap(pid);
  if (self.isNull()) return {};
  --runDepth_;
  return outputs_;
}

}  // namespace korvane
