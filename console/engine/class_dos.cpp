#include "console/engine/class_dos.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/console_command.h"
#include "platform/process/event_yield.h"
#include "platform/process/output_pipe.h"
#include "platform/process/process_group.h"
#include "platform/process/process_spawn.h"
#include "platform/process/program_search.h"

namespace korvane {

namespace {

constexpr int kReadSize = 256;       // bytes per piece
constexpr int kYieldPasses = 101;    // event passes before and after each stop check
constexpr int kStopPollMs = 50;      // how soon a stop is seen while no output comes
constexpr int kKillAfterMs = 2000;   // SIGTERM first; SIGKILL to what is left after this

// Standard input from /dev/null, standard output and error into the pipe. Default
// signal handling (see SpawnProcess): writing to a closed pipe ends the program as
// usual even if this process ignores SIGPIPE. A process group of its own, so that a
// stop ends the program with everything it started.
SpawnOptions IntoPipe(const OutputPipe& pipe) {
  return {.input = ChildStream::DevNull(),
          .output = ChildStream::To(pipe.WriteEnd()),
          .error = ChildStream::To(pipe.WriteEnd()),
          .ownProcessGroup = true};
}

// Programs that print through C's stdio hold their output back in 4 KiB blocks when it
// goes to a pipe; under coreutils' stdbuf they hand over each line as it is printed.
// (A pseudo-terminal would do that for every program, but programs on a terminal also
// start pagers, colour their text and prompt on /dev/tty.) Without stdbuf the program
// runs as it is. The program keeps the path our search found.
std::pair<std::string, std::vector<std::string>> LineBuffered(const std::string& path,
                                                              std::vector<std::string> argv) {
  const std::string stdbuf = FindProgram("stdbuf");
  if (stdbuf.empty()) return {path, std::move(argv)};
  std::vector<std::string> wrapped{"stdbuf", "-oL", path};
  wrapped.insert(wrapped.end(), argv.begin() + 1, argv.end());
  return {stdbuf, std::move(wrapped)};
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

// The next read: output or its end; nullopt when a stop or the runner's end came first.
std::optional<OutputPipe::Read> ReadOrWait(OutputPipe& pipe, char* into, std::size_t room, const bool* stop,
                                           const QPointer<ClassDos>& self) {
  for (;;) {
    const OutputPipe::Read got = pipe.ReadSome(into, room);
    if (got.state != OutputPipe::Read::State::NothingYet) return got;
    if (WaitForOutput(pipe.ReadEnd(), stop, self) == Wait::Interrupted) return std::nullopt;
  }
}

}  // namespace

ClassDos::ClassDos(bool& consoleStopRequested, QObject* parent)
    : ClassDos(consoleStopRequested, FindProgram, parent) {}

ClassDos::ClassDos(bool& consoleStopRequested, ProgramFinder findProgram, QObject* parent)
    : QObject(parent), stop_(consoleStopRequested), findProgram_(std::move(findProgram)) {}

ClassDos::~ClassDos() {
  std::vector<ProcessId> groups(groups_.begin(), groups_.end());
  if (!groups.empty()) EndProcessGroupsWithin(groups, std::chrono::milliseconds(kKillAfterMs));
  for (auto& [pid, child] : children_) {
    child.notifier.reset();
    CloseExitHandle(child.exitHandle);
    if (!child.ended) ReapWhenEnded(static_cast<ProcessId>(pid));
  }
}

void ClassDos::EndCommand() {
  std::erase_if(groups_, [](qint64 g) { return !ProcessGroupRunning(static_cast<ProcessId>(g)); });
  if (groups_.empty()) return;
  for (qint64 g : groups_) (void)SignalProcessGroup(static_cast<ProcessId>(g), GroupSignal::Terminate);
  QTimer::singleShot(kKillAfterMs, this, [groups = groups_] {
    for (qint64 g : groups) (void)SignalProcessGroup(static_cast<ProcessId>(g), GroupSignal::Kill);
  });
}

bool ClassDos::CommandsRunning() const {
  return std::any_of(groups_.begin(), groups_.end(),
                     [](qint64 g) { return ProcessGroupRunning(static_cast<ProcessId>(g)); });
}

void ClassDos::WatchExit(qint64 pid) {
  Child& child = children_[pid];
  child.exitHandle = OpenExitHandle(static_cast<ProcessId>(pid));
  if (child.exitHandle < 0) return;
  child.notifier = std::make_unique<QSocketNotifier>(child.exitHandle, QSocketNotifier::Read);
  connect(child.notifier.get(), &QSocketNotifier::activated, this, [this, pid] { OnExit(pid); });
}

void ClassDos::OnExit(qint64 pid) {
  auto it = children_.find(pid);
  if (it == children_.end()) return;
  const std::optional<ExitStatus> status = ReapExited(it->second.exitHandle);
  if (!status) return;
  Child& child = it->second;
  child.notifier->setEnabled(false);
  child.notifier.release()->deleteLater();  // it is the sender
  CloseExitHandle(child.exitHandle);
  child.exitHandle = -1;
  child.ended = std::make_pair(status->signalled, status->code);
  if (child.outputDone) TellEnd(pid);
}

void ClassDos::OutputDone(qint64 pid) {
  auto it = children_.find(pid);
  if (it == children_.end()) return;
  if (!it->second.ended && it->second.exitHandle < 0) {  // no pidfd: reaped, but untold
    ReapWhenEnded(static_cast<ProcessId>(pid));
    children_.erase(it);
    return;
  }
  it->second.outputDone = true;
  if (it->second.ended) TellEnd(pid);
}

void ClassDos::TellEnd(qint64 pid) {
  const auto ended = *children_.at(pid).ended;
  children_.erase(pid);
  emit ProgramEnded(pid, ended.first, ended.second);
}

QString ClassDos::ExecuteCommand(const QString& commandLine) {
  if (!commandLine.isEmpty()) commandLine_ = commandLine;
  stop_ = false;
  OutputPipe pipe;
  const std::optional<qint64> pid = StartProgram(pipe);
  if (!pid) return {};
  childPid_ = *pid;
  outputs_.clear();
  ++runDepth_;

  // The runner may be deleted by a handler while the output is read: what follows
  // lives on this stack frame.
  const QPointer<ClassDos> self(this);
  ForwardOutput(pipe, self, &stop_);
  pipe.CloseReadEnd();
  if (self.isNull()) return {};  // its destructor ended and reaped the program
  --runDepth_;
  const QString result = outputs_;
  OutputDone(*pid);
  return self.isNull() ? QString() : result;
}

std::optional<qint64> ClassDos::StartProgram(OutputPipe& pipe) {
  const std::vector<std::string> words = SplitCommandLine(commandLine_.toStdString());
  if (words.empty()) {
    emit CriticalMessage(QStringLiteral("Command Line empty"));
    return std::nullopt;
  }
  if (const int error = pipe.Open(); error != 0) {
    emit CriticalMessage(QStringLiteral("CreatePipe failed. Error: ") + QString::number(error));
    return std::nullopt;
  }
  const ProgramFinder& find = findProgram_;
  const PlatformCommand command =
      MapToPlatformCommand(words, [&find](const std::string& name) { return !find(name).empty(); });
  const std::string path = command.Found ? find(command.Argv[0]) : std::string();
  Result<ProcessId> pid = Fail("not found");
  if (!path.empty()) {
    const auto [program, argv] = LineBuffered(path, command.Argv);
    pid = SpawnProcess(program, argv, IntoPipe(pipe));
  }
  if (!pid.ok()) {
    emit CriticalMessage(QStringLiteral("File or command not found"));
    return std::nullopt;
  }
  std::erase_if(groups_, [](qint64 g) { return !ProcessGroupRunning(static_cast<ProcessId>(g)); });
  groups_.push_back(*pid);  // it leads its own group
  WatchExit(*pid);
  // Our copy of the write end goes, so the output ends once the program and everything
  // it started have closed theirs.
  pipe.CloseWriteEnd();
  return *pid;
}

void ClassDos::ForwardOutput(OutputPipe& pipe, const QPointer<ClassDos>& self, const bool* stop) {
  char buffer[kReadSize];
  int held = 0;        // bytes of a character cut by the previous read, kept at the front
  bool ended = false;  // the output has ended; only the closing empty piece is left
  for (;;) {
    OutputPipe::Read got{OutputPipe::Read::State::Ended, 0};
    if (!ended) {
      const std::optional<OutputPipe::Read> read =
          ReadOrWait(pipe, buffer + held, static_cast<std::size_t>(kReadSize - held), stop, self);
      if (!read) break;
      got = *read;
    }
    const bool readSucceeded = got.state == OutputPipe::Read::State::Data;
    const int total = held + (readSucceeded ? static_cast<int>(got.bytes) : 0);
    const int whole = readSucceeded
                          ? static_cast<int>(CompleteUtf8Length(std::string_view(buffer, total)))
                          : total;
    const QString piece = QString::fromUtf8(buffer, whole);
    held = total - whole;
    std::memmove(buffer, buffer + whole, held);
    const bool closing = !readSucceeded && total == 0;
    if (!readSucceeded) ended = true;

    self->outputs_ += piece;
    emit self->ReceiveOutputs(piece);
    if (self.isNull()) break;
    YieldEvents(kYieldPasses);
    if (self.isNull() || *stop) break;
    YieldEvents(kYieldPasses);
    if (self.isNull() || closing) break;
  }
}

}  // namespace korvane
