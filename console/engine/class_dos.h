#pragma once
// The console runner: starts one console program with its standard output and standard
// error in one pipe, and hands what it prints to its owner piece by piece while it runs.
// QtCore only; it runs on the user-interface thread and keeps the interface alive by
// letting events run between reads.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class OutputPipe;

class ClassDos : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString CommandLine READ CommandLine WRITE setCommandLine)
  Q_PROPERTY(QString Outputs READ Outputs)

 public:
  // Full path of the program to start for a name (or a path), empty when there is none.
  using ProgramFinder = std::function<std::string(const std::string&)>;

  // `consoleStopRequested` is the one stop flag that every runner of the process shares
  // (the command panel sets it); it must outlive the runner. Every run clears it first
  // and stops reading once it is set. `findProgram` defaults to the system's search.
  explicit ClassDos(bool& consoleStopRequested, QObject* parent = nullptr);
  ClassDos(bool& consoleStopRequested, ProgramFinder findProgram, QObject* parent = nullptr);
  // Ends what its runs started and what that started in turn, waiting a bounded time
  // (see EndCommand): nothing a runner started outlives it.
  ~ClassDos() override;

  QString CommandLine() const { return commandLine_; }
  void setCommandLine(const QString& DOSCommand) { commandLine_ = DOSCommand; }
  // Everything read during the current or the last run, in arrival order.
  QString Outputs() const { return outputs_; }

  // Runs `CommandLine` (replaced first by the argument when that is not empty) and
  // returns once its output has ended or a stop was requested, with `Outputs`; empty
  // text after a failure, which is reported through CriticalMessage. Meanwhile it lets
  // pending events run, so other handlers (a stop, another run on this or another
  // runner) run inside it. The runner may be deleted from such a handler: its run then
  // stops reading at its next step and returns empty text.
  Q_INVOKABLE QString ExecuteCommand(const QString& CommandLine = QString());

  // True while a run of this runner is on the stack.
  bool IsRunning() const { return runDepth_ > 0; }
  // Process id of the program of the latest run; 0 before any program was started.
  qint64 ChildProcessId() const { return childPid_; }

  // Ends the programs of this runner's runs that still run, with everything they
  // started (each program leads a process group of its own): SIGTERM now, SIGKILL two
  // seconds later to what is left. Returns at once; reading is stopped by the flag.
  void EndCommand();
  // True while a program of this runner, or a process it started, still runs.
  bool CommandsRunning() const;

 signals:
  // One piece of output (at most 256 bytes of it, whole characters), in order; after
  // the output has ended, one more piece with empty text. A stopped run sends no empty
  // piece.
  void ReceiveOutputs(const QString& CommandOutputs);
  // A failure the owner shows with the critical-error icon: "Command Line empty",
  // "CreatePipe failed. Error: <errno>", "File or command not found". Nothing runs then.
  void CriticalMessage(const QString& text);
  // The program `pid` of a run has ended, told after that run's last piece: by a signal
  // (`code` its number) or by exiting (`code` the status).
  void ProgramEnded(qint64 pid, bool signalled, int code);

 private:
  // Checks the command line, opens the pipe and starts the program; nullopt after a
  // failure, which is reported through CriticalMessage.
  std::optional<qint64> StartProgram(OutputPipe& pipe);
  // Hands the output over piece by piece until it ends, a stop is requested or the
  // runner goes away (`self` then turns null; nothing of it is touched any more).
  static void ForwardOutput(OutputPipe& pipe, const QPointer<ClassDos>& self, const bool* stop);

  // A program started and not yet reaped: the pidfd that tells its end, and what is
  // known so far.
  struct Child {
    int exitHandle = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    bool outputDone = false;
    std::optional<std::pair<bool, int>> ended;  // signalled, code
  };
  void WatchExit(qint64 pid);
  void OnExit(qint64 pid);
  void OutputDone(qint64 pid);
  void TellEnd(qint64 pid);

  bool& stop_;
  ProgramFinder findProgram_;
  QString commandLine_;
  QString outputs_;
  int runDepth_ = 0;
  qint64 childPid_ = 0;
  std::map<qint64, Child> children_;
  std::vector<qint64> groups_;  // process groups of this runner's programs, maybe still running
};

}  // namespace korvane
