#pragma once
// Turns SIGINT and SIGTERM into an ordinary Qt signal: the handler only writes the
// signal's number to a pipe, and the event loop reads it, so cleanup (socket files, the
// closing summary) runs in ordinary code. One per process. When it is destroyed the
// handlers go back to the default, or, once a signal has come, to ignoring it, so a
// repeated signal cannot cut the cleanup short.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "core/result.h"

namespace korvane {

class SignalPipe : public QObject {
  Q_OBJECT
 public:
  explicit SignalPipe(QObject* parent = nullptr);
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Opens the pipe and installs the handlers for SIGINT and SIGTERM.
  Status Install();
  // A signal came, also one that came before the event loop ran.
  bool Received() const { return received_; }

 signals:
  // Once for every signal that came, in order, with its number (SIGINT or SIGTERM).
  void signalled(int signal);

 private:
  void Drain();

  int fds_[2] = {-1, -1};
  bool received_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane
