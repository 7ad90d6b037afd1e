#include "core/ping_metrics.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

const char* kHead =
    "# HELP korvane_ping_sent_total Echoes sent in this session.\n"
    "# TYPE korvane_ping_sent_total counter\n";

TEST(PingMetrics, SessionFiguresInTheTextFormat) {
  PingStats stats;
  RttStats rtt;
  stats.Sent = 4;
  stats.Lost = 1;
  for (std::uint32_t us : {45u, 1500u, 250u}) rtt.Add(us);
  const std::string text = PingMetricsText("127.0.0.1", stats, rtt, 250u);
  EXPECT_EQ(text, std::string(kHead) +
                      "korvane_ping_sent_total{target=\"127.0.0.1\"} 4\n"
                      "# HELP korvane_ping_received_total Replies received in this session.\n"
                      "# TYPE korvane_ping_received_total counter\n"
                      "korvane_ping_received_total{target=\"127.0.0.1\"} 3\n"
                      "# HELP korvane_ping_rtt_seconds Round-trip time of the last reply.\n"
                      "# TYPE korvane_ping_rtt_seconds gauge\n"
                      "korvane_ping_rtt_seconds{target=\"127.0.0.1\"} 0.000250\n"
                      "# HELP korvane_ping_session_rtt_seconds Round-trip times of the replies in this session.\n"
                      "# TYPE korvane_ping_session_rtt_seconds summary\n"
                      "korvane_ping_session_rtt_seconds{target=\"127.0.0.1\",quantile=\"0.95\"} 0.001500\n"
                      "korvane_ping_session_rtt_seconds_sum{target=\"127.0.0.1\"} 0.001795\n"
                      "korvane_ping_session_rtt_seconds_count{target=\"127.0.0.1\"} 3\n");
}

TEST(PingMetrics, BeforeAReplyTheQuantileIsNaNAndTheLastTimeAbsent) {
  PingStats stats;
  stats.Sent = 2;
  stats.Lost = 2;
  const std::string text = PingMetricsText("h", stats, RttStats(), std::nullopt);
  EXPECT_NE(text.find("korvane_ping_received_total{target=\"h\"} 0\n"), std::string::npos);
  EXPECT_EQ(text.find("korvane_ping_rtt_seconds{"), std::string::npos);
  EXPECT_NE(text.find("# TYPE korvane_ping_rtt_seconds gauge\n"), std::string::npos);
  EXPECT_NE(text.find("{target=\"h\",quantile=\"0.95\"} NaN\n"), std::string::npos);
  EXPECT_NE(text.find("korvane_ping_session_rtt_seconds_count{target=\"h\"} 0\n"), std::string::npos);
}

// Prometheus' own check (promtool check metrics) refuses a family whose name carries a
// metric type as a word, e.g. "_summary_" or a trailing "_gauge".
TEST(PingMetrics, NoFamilyNameCarriesAMetricType) {
  PingStats stats;
  stats.Sent = 1;
  RttStats rtt;
  rtt.Add(100);
  const std::string text = PingMetricsText("h", stats, rtt, 100u);
  int families = 0;
  for (std::size_t at = text.find("# TYPE "); at != std::string::npos; at = text.find("# TYPE ", at + 1)) {
    const std::size_t nameEnd = text.find(' ', at + 7);
    const std::string name = text.substr(at + 7, nameEnd - at - 7);
    ++families;
    for (const std::string type : {"counter", "gauge", "histogram", "summary", "untyped"}) {
      EXPECT_EQ(name.find("_" + type + "_"), std::string::npos) << name;
      EXPECT_FALSE(name.ends_with("_" + type)) << name;
    }
  }
  EXPECT_EQ(families, 4);
}

TEST(PingMetrics, TargetLabelIsEscaped) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain.example", "plain.example"}, {"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"},
      {"a\nb", "a\\nb"}, {"", ""}};
  for (const auto& [raw, escaped] : cases) {
    EXPECT_EQ(PrometheusLabelValue(raw), escaped) << raw;
    const std::string text = PingMetricsText(raw, PingStats(), RttStats(), std::nullopt);
    EXPECT_NE(text.find(std::string("korvane_ping_sent_total{target=\"") + escaped + "\"} 0\n"),
              std::string::npos) << raw;
  }
}

}  // namespace
}  // namespace korvane
