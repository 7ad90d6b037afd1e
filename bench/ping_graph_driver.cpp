// A 24-hour ping session at 10 echoes a second (864,000 echoes) through the session
// engine and the main window, with the latency graph and the down/up alerts on, on
// whatever platform QT_QPA_PLATFORM names (offscreen in the script). The echo is a fake
// that answers at once and the session's steady clock is moved 100 ms per echo, so the
// day passes in minutes. Prints on one line:
//   echoes seconds rss_before_kib rss_after_kib peak_kib series_bytes
//   repaint_mean_ms repaint_worst_ms repaints final_mean_ms final_worst_ms lost_echoes
// rss_*: VmRSS just before the first echo and after the last; peak_kib: VmHWM, the
// kernel's high-water mark of the whole process (the window's setup included), read
// after the final repaints. repaint_*: graph->repaint() timed every 1/100 of the run;
// final_*: ten repaints at the end, with the whole day in view. With a second argument,
// the whole window is also saved there as a PNG at the end.
#include <QApplication>
#include <QPixmap>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/window_driver.h"
#include "core/process_state.h"
#include "lists/engine/address_list_store.h"
#include "monitor/ui/form_main.h"
#include "monitor/ui/latency_graph.h"
#include "monitor/engine/latency_record.h"

namespace {

// Replies of 0.2 to about 2 ms with a slow swell, a spike now and then, a lost echo in
// a thousand and an outage of 40 echoes every two hours. Deterministic.
class DayProbe : public korvane::EchoProbe {
 public:
  long sent = 0, lost = 0;
  // Every echo ends at once, as one to the loopback does.
  bool BeginEcho(const korvane::IpAddress&, const std::string&, std::int32_t,
                 korvane::EchoReplyBuffer& record) override {
    const long n = sent++;
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const unsigned r = static_cast<unsigned>(state_ >> 33);
    const bool outage = n % 72000 >= 36000 && n % 72000 < 36040;
    if (outage || r % 1000 == 0) {
      ++lost;
      record.Status = korvane::EchoStatus::TimedOut;
      return false;
    }
    std::uint32_t micros = 200 + r % 400 + static_cast<std::uint32_t>((n / 600) % 60) * 20;
    if (r % 5000 == 1) micros += 40000;
    record.Status = 0;
    record.RoundTripMicros = micros;
    record.RoundTripTime = micros / 1000;
    record.Ttl = 64;
    return false;
  }
  int SocketToWatch() const override { return -1; }
  bool ReadEcho(korvane::EchoReplyBuffer&) override { return false; }
  std::int32_t ExpireEcho(korvane::EchoReplyBuffer& record) override {
    record.Status = korvane::EchoStatus::TimedOut;
    return 0;
  }

 private:
  unsigned long long state_ = 12345;
};

class OneResolver : public korvane::NameResolver {
 public:
  std::optional<korvane::IpAddress> ResolveHostName(const std::string& name) override {
    if (!name.empty()) return std::nullopt;
    return LocalHostAddress();
  }
  korvane::IpAddress LocalHostAddress() override { return korvane::IpAddress::V4(0x7F000001u); }
};


}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const long echoes = argc > 1 ? std::atol(argv[1]) : 864000;
  if (echoes <= 0) {
    std::fprintf(stderr, "usage: ping-graph-driver [ECHOES [SCREENSHOT.png]]\n");
    return 2;
  }
  DayProbe probe;
  OneResolver resolver;
  BenchWindow window("ping-graph-driver", probe, resolver);
  korvane::FormMain& form = window.form;
  form.ShowLatencyGraph(true);
  form.UseOutageAlerts(true);  // no notifier: alerts become status lines
  auto* graph = form.findChild<korvane::LatencyGraph*>("LatencyGraph");
  if (!graph || !graph->isVisible()) {
    std::fprintf(stderr, "ping-graph-driver: the graph is not shown\n");
    return 1;
  }
  for (int i = 0; i < 50; ++i) QApplication::processEvents();

  korvane::PingSession& session = form.Session();
  std::int64_t now = 0;
  session.SetSteadyClock([&now] { return now; });
  korvane::PingSettings settings = session.Settings();
  settings.IntervalMs = 60000;  // the real timer stays out of the way: the loop ticks
  session.SetSettings(settings);
  session.StartPingSession("127.0.0.1");
  if (!session.SessionRunning()) {
    std::fprintf(stderr, "ping-graph-driver: the session did not start\n");
    return 1;
  }
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  const long before = StatusKib("VmRSS");

  double repaintSum = 0, repaintWorst = 0;
  int repaints = 0;
  auto timeRepaint = [&] {
    QElapsedTimer t;
    t.start();
    graph->repaint();
    return t.nsecsElapsed() / 1e6;
  };
  QElapsedTimer clock;
  clock.start();
  const long every = std::max(1L, echoes / 100);
  for (long n = 0; n < echoes; ++n) {
    now = n * 100;  // sent 100 ms apart
    session.ProbeTick();
    while (session.EchoPending()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if ((n + 1) % every == 0) {
      graph->RefreshNow();
      const double ms = timeRepaint();
      repaintSum += ms;
      repaintWorst = std::max(repaintWorst, ms);
      ++repaints;
      if ((n + 1) % (every * 10) == 0)
        std::fprintf(stderr, "ping-graph-driver: %ld echoes, %.0f s, RSS %ld KiB\n", n + 1, clock.elapsed() / 1000.0,
                     StatusKib("VmRSS"));
    }
  }
  const double seconds = clock.elapsed() / 1000.0;
  for (int i = 0; i < 50; ++i) QApplication::processEvents();
  const long after = StatusKib("VmRSS");

  graph->RefreshNow();
  double finalSum = 0, finalWorst = 0;
  for (int i = 0; i < 10; ++i) {
    const double ms = timeRepaint();
    finalSum += ms;
    finalWorst = std::max(finalWorst, ms);
  }
  const long peak = StatusKib("VmHWM");
  const korvane::LatencySeries& series = form.Latency().Series();
  if (static_cast<long>(series.Size()) < echoes) {
    std::fprintf(stderr, "ping-graph-driver: the graph holds %zu echoes of %ld\n", series.Size(), echoes);
    return 1;
  }
  std::printf("%zu %.1f %ld %ld %ld %zu %.3f %.3f %d %.3f %.3f %zu\n", series.Size(), seconds, before, after, peak,
              series.MemoryBytes(), repaints ? repaintSum / repaints : 0.0, repaintWorst, repaints, finalSum / 10,
              finalWorst, series.Losses());
  session.StopPingSession();
  if (argc > 2 && !form.grab().save(QString::fromLocal8Bit(argv[2]))) {
    std::fprintf(stderr, "ping-graph-driver: cannot save %s\n", argv[2]);
    return 1;
  }
  return 0;
}
