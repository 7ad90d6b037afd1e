// SIGINT and SIGTERM as an ordinary Qt signal, and what a repeated signal does once the
// pipe is gone.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

#include "platform/process/signal_pipe.h"

namespace korvane {
namespace {

// Lets events run until `done` holds or two seconds have passed.
template <class Done>
bool RunEventsUntil(Done done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(SignalPipeTest, EachSignalArrivesWithItsNumber) {
  std::vector<int> seen;
  {
    SignalPipe pipe;
    ASSERT_TRUE(pipe.Install().ok());
    QObject::connect(&pipe, &SignalPipe::signalled, [&](int number) { seen.push_back(number); });
    ::raise(SIGTERM);
    ::raise(SIGINT);
    EXPECT_TRUE(RunEventsUntil([&] { return seen.size() == 2; }));
    EXPECT_TRUE(pipe.Received());
  }
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT}));
}

TEST(SignalPipeTest, ARepeatAfterTheStopDoesNotEndTheProcess) {
  {
    SignalPipe pipe;
    ASSERT_TRUE(pipe.Install().ok());
    bool stopped = false;
    QObject::connect(&pipe, &SignalPipe::signalled, [&](int) { stopped = true; });
    ::raise(SIGINT);
    ASSERT_TRUE(RunEventsUntil([&] { return stopped; }));
  }
  // The second copy of the signal, as `timeout` sends it to the group: still alive.
  ::raise(SIGINT);
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::signal(SIGINT, SIG_DFL);
}

TEST(SignalPipeTest, WithoutASignalTheDefaultComesBack) {
  {
    SignalPipe pipe;
    ASSERT_TRUE(pipe.Install().ok());
  }
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace korvane
