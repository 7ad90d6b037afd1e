#include "core/ping_metrics.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace korvane {
namespace {

// The sample lines of a text (no comments), as name{labels} -> value.
std::map<std::string, std::string> Samples(const std::string& text) {
  std::map<std::string, std::string> samples;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.rfind(' ');
    samples[line.substr(0, space)] = line.substr(space + 1);
  }
  return samples;
}

TEST(PingMetrics, RepliesFillTheHistogramAndTheLastEchoItsGauges) {
  RttHistogram rtt;
  for (std::uint32_t us : {45u, 100u, 101u, 1500u, 250u, 7'000'000u}) rtt.Add(us);
  const auto s = Samples(PingMetricsText("127.0.0.1", 7, rtt, LastEcho{true, 250, 64}));
  const std::string t = "{target=\"127.0.0.1\"";
  EXPECT_EQ(s.at("korvane_target_up" + t + "}"), "1");
  EXPECT_EQ(s.at("korvane_ping_sent_total" + t + "}"), "7");
  // le is inclusive; buckets are cumulative; a reply slower than 5 s is only in +Inf.
  const std::pair<const char*, const char*> buckets[] = {
      {"0.0001", "2"}, {"0.00025", "4"}, {"0.001", "4"}, {"0.0025", "5"}, {"5", "5"}, {"+Inf", "6"}};
  for (const auto& [le, count] : buckets) EXPECT_EQ(s.at("korvane_ping_rtt_seconds_bucket" + t + ",le=\"" + le + "\"}"), count) << le;
  EXPECT_EQ(s.at("korvane_ping_rtt_seconds_sum" + t + "}"), "7.001996");
  EXPECT_EQ(s.at("korvane_ping_rtt_seconds_count" + t + "}"), "6");
  EXPECT_EQ(s.at("korvane_ping_last_rtt_seconds" + t + "}"), "0.000250");
  EXPECT_EQ(s.at("korvane_ping_last_ttl" + t + "}"), "64");
  EXPECT_EQ(s.count("korvane_ping_received_total" + t + "}"), 0u) << "the histogram's count says it once";
}

// After a lost echo the target is down and no stale time or TTL is left behind; before
// the first echo nothing is known.
TEST(PingMetrics, LostAndNotYet) {
  struct Case {
    const char* name;
    std::optional<LastEcho> last;
    const char* up;  // nullptr: no sample
  };
  const Case cases[] = {{"lost", LastEcho{false, 900, 64}, "0"}, {"before the first echo", std::nullopt, nullptr}};
  for (const Case& c : cases) {
    RttHistogram rtt;
    rtt.Add(900);
    const std::string text = PingMetricsText("h", 2, rtt, c.last);
    const auto s = Samples(text);
    if (c.up) EXPECT_EQ(s.at("korvane_target_up{target=\"h\"}"), c.up) << c.name;
    else EXPECT_EQ(s.count("korvane_target_up{target=\"h\"}"), 0u) << c.name;
    EXPECT_EQ(s.count("korvane_ping_last_rtt_seconds{target=\"h\"}"), 0u) << c.name;
    EXPECT_EQ(s.count("korvane_ping_last_ttl{target=\"h\"}"), 0u) << c.name;
    EXPECT_EQ(s.at("korvane_ping_rtt_seconds_count{target=\"h\"}"), "1") << c.name;
    // Every family keeps its HELP and TYPE, samples or not.
    for (const char* family : {"korvane_target_up gauge", "korvane_ping_last_rtt_seconds gauge",
                               "korvane_ping_last_ttl gauge", "korvane_ping_rtt_seconds histogram",
                               "korvane_ping_sent_total counter"})
      EXPECT_NE(text.find(std::string("# TYPE ") + family + "\n"), std::string::npos) << c.name << family;
  }
}

// Prometheus' own check (promtool check metrics) refuses a family whose name carries a
// metric type as a word, a counter without _total, and a gauge with it.
TEST(PingMetrics, FamilyNamesFollowTheConventions) {
  RttHistogram rtt;
  rtt.Add(100);
  const std::string text = PingMetricsText("h", 1, rtt, LastEcho{true, 100, 64});
  int families = 0;
  for (std::size_t at = text.find("# TYPE "); at != std::string::npos; at = text.find("# TYPE ", at + 1)) {
    const std::size_t nameEnd = text.find(' ', at + 7);
    const std::string name = text.substr(at + 7, nameEnd - at - 7);
    const std::string type = text.substr(nameEnd + 1, text.find('\n', nameEnd) - nameEnd - 1);
    ++families;
    EXPECT_NE(text.find("# HELP " + name + " "), std::string::npos) << name;
    EXPECT_EQ(name.ends_with("_total"), type == "counter") << name;
    for (const std::string word : {"counter", "gauge", "histogram", "summary", "untyped"}) {
      EXPECT_EQ(name.find("_" + word + "_"), std::string::npos) << name;
      EXPECT_FALSE(name.ends_with("_" + word)) << name;
    }
  }
  EXPECT_EQ(families, 5);
}

TEST(PingMetrics, TargetLabelIsEscaped) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain.example", "plain.example"}, {"a\"b", "a\\\"b"}, {"a\\b", "a\\\\b"},
      {"a\nb", "a\\nb"}, {"", ""}};
  for (const auto& [raw, escaped] : cases) {
    EXPECT_EQ(PrometheusLabelValue(raw), escaped) << raw;
    const std::string text = PingMetricsText(raw, 0, RttHistogram(), std::nullopt);
    EXPECT_NE(text.find(std::string("korvane_ping_sent_total{target=\"") + escaped + "\"} 0\n"),
              std::string::npos) << raw;
    EXPECT_NE(text.find(std::string("korvane_ping_rtt_seconds_bucket{target=\"") + escaped + "\",le=\"+Inf\"} 0\n"),
              std::string::npos) << raw;
  }
}

}  // namespace
}  // namespace korvane
