#pragma once
// Turns SIGINT and SIGTERM (or the signals named) into an ordinary Qt signal: the handler only writes the
// signal's number to a pipe, and the event loop reads it, so cleanup (socket files, the
// closing summary) runs in ordinary code. One per process. When it is destroyed the
// handlers go back to the default, or, once a signal has come, to ignoring it, so a
// repeated signal cannot cut the cleanup short.
#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/result.h"

namespace korvane {

class SignalPipe : public QObject {
  Q_OBJECT
 public:
  explicit SignalPipe(QObject* parent = nullptr);
  ~SignalPipe() override;
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // Opens the pipe and installs the handlers for these signals.
  Status Install(std::initializer_list<int> numbers = {SIGINT, SIGTERM});
  // A signal came, also one that came before the event loop ran.
  bool Received() const { return received_; }

 signals:
  // Once for every signal that came, in order, with its number.
  void signalled(int signal);

 private:
  void Drain();

  int fds_[2] = {-1, -1};
  std::vector<int> handled_;  // the ones handled
  bool received_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane
