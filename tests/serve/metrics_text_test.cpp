// /metrics as Prometheus reads it: names and units of its naming guide, the console's buckets as `le`,
// escaped labels, and promtool's own check of the text.
#include "serve/metrics_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/command.h"
#include "support/monitor_process.h"

namespace vantor {
namespace {

MonitorFigures OneStation() {
  MonitorFigures figures;
  figures.version = "1.0.0";
  figures.source = "v1.0.0-3-gabcdef";
  figures.captureDropped = 7;
  figures.webClients = 2;
  StationFigures& f = figures.stations["198.18.7.1"];
  f.matchOn = true;
  f.mode = kModeRelayed;
  f.latencyMs = 48;
  f.lossPercent = 2.5;
  f.Observe(20);
  f.Observe(50);
  f.Observe(120);
  f.ended[{kModePeerToPeer, true}] = 3;
  f.ended[{kModeRelayed, false}] = 1;
  f.probesFailed = 4;
  f.scans = 2;
  f.serverMatches = 17;
  return figures;
}

bool Has(const std::string& text, const std::string& line) {
  return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(MetricsTextTest, FiguresAreInBaseUnitsWithTheConsolesBucketsAndAStationLabel) {
  const std::string text = MetricsText(OneStation());
  const std::string s = "station=\"198.18.7.1\"";
  for (const std::string& line : std::vector<std::string>{
           "vantoropponent_match_active{" + s + "} 1",
           "vantoropponent_match_mode{" + s + ",mode=\"relayed\"} 1",
           "vantoropponent_match_mode{" + s + ",mode=\"peer_to_peer\"} 0",
           "vantoropponent_match_mode{" + s + ",mode=\"none\"} 0",
           "vantoropponent_current_latency_seconds{" + s + "} 0.048",
           "vantoropponent_last_loss_ratio{" + s + "} 0.025000000000000001",
           "vantoropponent_matches_ended_total{" + s + ",mode=\"peer_to_peer\",logged=\"true\"} 3",
           "vantoropponent_matches_ended_total{" + s + ",mode=\"relayed\",logged=\"false\"} 1",
           "vantoropponent_latency_seconds_bucket{" + s + ",le=\"0.05\"} 2",
           "vantoropponent_latency_seconds_bucket{" + s + ",le=\"0.1\"} 2",
           "vantoropponent_latency_seconds_bucket{" + s + ",le=\"0.15\"} 3",
           "vantoropponent_latency_seconds_bucket{" + s + ",le=\"1.0\"} 3",
           "vantoropponent_latency_seconds_bucket{" + s + ",le=\"1.5\"} 3",
           "vantoropponent_latency_seconds_bucket{" + s + ",le=\"+Inf\"} 3",
           "vantoropponent_latency_seconds_sum{" + s + "} 0.19",
           "vantoropponent_latency_seconds_count{" + s + "} 3",
           "vantoropponent_probes_failed_total{" + s + "} 4",
           "vantoropponent_server_scans_total{" + s + "} 2",
           "vantoropponent_server_matches{" + s + "} 17",
           std::string("vantoropponent_capture_dropped_packets_total 7"),
           "vantoropponent_web_clients 2",
           "# TYPE vantoropponent_latency_seconds histogram",
           "vantoropponent_build_info{version=\"1.0.0\",source=\"v1.0.0-3-gabcdef\"} 1",
       })
    EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
  EXPECT_EQ(text.back(), '\n');
}

TEST(MetricsTextTest, AStationWithoutAFigureHasNoSeriesForItAndLabelsAreEscaped) {
  MonitorFigures figures;
  figures.stations["a \"b\" \\c\nd"];
  const std::string text = MetricsText(figures);
  EXPECT_NE(text.find("station=\"a \\\"b\\\" \\\\c\\nd\""), std::string::npos) << text;
  EXPECT_EQ(text.find("vantoropponent_current_latency_seconds{"), std::string::npos);
  EXPECT_EQ(text.find("vantoropponent_last_loss_ratio{"), std::string::npos);
  EXPECT_EQ(text.find("vantoropponent_server_matches{"), std::string::npos);
}

TEST(MetricsTextTest, PromtoolAcceptsTheText) {
  test::TempDir dir;
  const std::string path = dir.path() + "/metrics.txt";
  { std::ofstream(path) << MetricsText(OneStation()); }
  const test::CommandResult check = test::RunCommand({"sh", "-c", "promtool check metrics < " + path});
  ASSERT_TRUE(check.started);
  EXPECT_EQ(check.status, 0) << check.output << "\n(promtool comes with Debian's prometheus: scripts/setup.sh)";
  EXPECT_EQ(check.output, "") << check.output;
}

}  // namespace
}  // namespace vantor
