#pragma once
// Keeping the user-interface thread alive during long steps.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <functional>
#include <thread>

namespace korvane {

// Lets pending events run n times; handlers of any kind may run meanwhile.
void YieldEvents(int n);

// Runs a blocking call on a helper thread and returns its result. Meanwhile this thread
// handles everything except user input (painting, timers, sockets), which Qt holds back
// until the call has returned, so the caller keeps its blocking contract.
template <class F>
auto WaitOffThread(F&& call) -> decltype(call()) {
  using Result = decltype(call());
  Result result{};
  QEventLoop loop;
  std::thread worker([&] {
    result = call();
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  return result;
}

}  // namespace korvane
