// The main window as the program builds it, pinging 127.0.0.1 with the real ICMP probe
// at the interval menu's "0.1  Second", on whatever platform QT_QPA_PLATFORM names
// (offscreen in the script): the window's CPU time per echo and its resident memory.
//
//   window-echo-driver SECONDS   (measured after the warm-up; rounded up to whole 10 s)
//
// The session is started as a user starts it (the interval item, the target typed,
// F7's action); after a warm-up of 5 s the driver reads its own CPU time (utime + stime
// of /proc/self/stat), VmRSS and the session's echo count every 10 s (and at the end)
// and prints one line each:
//   sample SECONDS_SINCE_WARMUP ECHOES CPU_MS RSS_KIB
// The script computes CPU per echo and the memory trend from these lines.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "bench/window_driver.h"
#include "core/process_state.h"
#include "lists/engine/address_list_store.h"
#include "monitor/ui/form_main.h"
#include "platform/net/icmp_echo.h"
#include "platform/net/resolver.h"

namespace {

// utime + stime of this process in milliseconds, as the kernel counts them.
double OwnCpuMs() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: the fields are counted from after its ')'.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const long seconds = argc > 1 ? std::atol(argv[1]) : 20;
  if (seconds < 10) {
    std::fprintf(stderr, "usage: window-echo-driver SECONDS (10 or more)\n");
    return 2;
  }
  korvane::IcmpEchoProbe probe;
  korvane::SystemResolver resolver;
  BenchWindow window("window-echo-driver", probe, resolver);
  korvane::FormMain& form = window.form;

  QAction* interval = form.findChild<QAction*>("mnuPI01");
  QAction* ping = form.findChild<QAction*>("mnuPing");
  auto* target = form.findChild<QLineEdit*>("TextIP");
  if (!interval || !ping || !target) {
    std::fprintf(stderr, "window-echo-driver: the interval item, Ping or the target field is missing\n");
    return 1;
  }
  QTimer::singleShot(500, &form, [&] {
    interval->trigger();
    target->setText("127.0.0.1");
    ping->trigger();
  });

  constexpr long kWarmupMs = 5000, kSampleMs = 10000;
  QElapsedTimer clock;
  clock.start();
  long warmedAt = -1;
  QTimer sampler;
  auto sample = [&] {
    const long sinceWarmup = clock.elapsed() - warmedAt;
    std::printf("sample %.1f %.0f %.0f %ld\n", sinceWarmup / 1000.0, form.Session().Stats().Sent, OwnCpuMs(),
                StatusKib("VmRSS"));
    std::fflush(stdout);
  };
  QTimer::singleShot(500 + kWarmupMs, &form, [&] {
    if (!form.Session().SessionRunning()) {
      std::fprintf(stderr, "window-echo-driver: the session did not start\n");
      QCoreApplication::exit(1);
      return;
    }
    warmedAt = clock.elapsed();
    sample();
    sampler.start(kSampleMs);
  });
  long samples = 0;
  QObject::connect(&sampler, &QTimer::timeout, &form, [&] {
    sample();
    if (++samples * kSampleMs >= seconds * 1000) QCoreApplication::exit(form.Session().Stats().Sent > 0 ? 0 : 1);
  });
  return QApplication::exec();
}
