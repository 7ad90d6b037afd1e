// Runs one command through the command panel itself (runner, batches, output box,
// painting on the offscreen platform), then a small one, and prints on one line:
//   seconds shown_characters peak_growth_kib after_next_run_growth_kib
// seconds: from Run until the output is in the box and drawn. The growths are against
// the resident size before the run (VmRSS): the peak during it (VmHWM, the kernel's
// high-water mark, set back to VmRSS just before the run) and what is still held
// (VmRSS) once the next, small run has replaced the output.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <cstdio>

#include "bench/driver_support.h"
#include "console/ui/command_panel.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: console-panel-driver COMMAND-LINE\n");
    return 2;
  }
  QuietDesktop desktop("console-panel-driver");
  bool stop = false;
  korvane::CommandPanel panel(nullptr, desktop, stop);
  panel.resize(900, 600);
  panel.ShowPanel();
  QApplication::processEvents();
  auto* line = panel.findChild<QLineEdit*>("TextDosCmd");
  line->setText(QString::fromLocal8Bit(argv[1]));

  const long before = StatusKib("VmRSS");
  if (!ResetPeakKib()) {
    std::fprintf(stderr, "console-panel-driver: cannot reset VmHWM (/proc/self/clear_refs)\n");
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  panel.CommandRun();
  QApplication::processEvents();  // the last drawing
  const double seconds = clock.nsecsElapsed() / 1e9;
  const long peak = StatusKib("VmHWM");
  const qsizetype shown = panel.OutputText().size();

  line->setText("true");
  panel.CommandRun();
  QApplication::processEvents();
  const long after = StatusKib("VmRSS");
  std::printf("%.3f %lld %ld %ld\n", seconds, static_cast<long long>(shown), peak - before, after - before);
  return 0;
}
