// Captures the output of `cat FILE` through the console runner, ROUNDS times, and prints
// on one line:
//   bytes pieces runner_wall yield_wall runner_cpu yield_cpu
// (seconds, the best of the rounds). yield_* is the time that the same number of pieces
// spends in the event passes the runner makes after each piece (2 x 101), measured
// alone and alternating with the runner, so that the runner's own cost per piece can
// be told apart from them. CPU time is this process's, which a busy machine disturbs
// less than the wall clock.
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/engine/class_dos.h"
#include "platform/process/event_yield.h"

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: console-capture-driver FILE [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
  bool stop = false;
  korvane::ClassDos runner(stop);
  long long pieces = 0;
  long long bytes = 0;
  QObject::connect(&runner, &korvane::ClassDos::ReceiveOutputs, [&](const QString& piece) {
    ++pieces;
    bytes += piece.size();
  });
  QObject::connect(&runner, &korvane::ClassDos::CriticalMessage, [](const QString& text) {
    std::fprintf(stderr, "console-capture-driver: %s\n", qPrintable(text));
  });
  runner.setCommandLine(QStringLiteral("cat \"%1\"").arg(QString::fromLocal8Bit(argv[1])));

  double runnerWall = 1e9, yieldWall = 1e9, runnerCpu = 1e9, yieldCpu = 1e9;
  for (int round = 0; round < rounds; ++round) {
    pieces = bytes = 0;
    QElapsedTimer clock;
    double cpu = CpuSeconds();
    clock.start();
    const QString all = runner.ExecuteCommand();
    runnerWall = std::min(runnerWall, clock.nsecsElapsed() / 1e9);
    runnerCpu = std::min(runnerCpu, CpuSeconds() - cpu);
    if (all.size() != bytes) {
      std::fprintf(stderr, "console-capture-driver: Outputs has %lld characters, the pieces %lld\n",
                   static_cast<long long>(all.size()), bytes);
      return 1;
    }

    cpu = CpuSeconds();
    clock.restart();
    for (long long i = 0; i < pieces; ++i) {
      korvane::YieldEvents(101);
      korvane::YieldEvents(101);
    }
    yieldWall = std::min(yieldWall, clock.nsecsElapsed() / 1e9);
    yieldCpu = std::min(yieldCpu, CpuSeconds() - cpu);
  }
  std::printf("%lld %lld %.6f %.6f %.6f %.6f\n", bytes, pieces, runnerWall, yieldWall, runnerCpu, yieldCpu);
  return 0;
}
