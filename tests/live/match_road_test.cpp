// Whole matches on the wire: the traffic tool's roads sent in a test namespace, the monitor's report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/frame_injector.h"
#include "support/monitor_process.h"
#include "support/netns.h"
#include "support/tcp_listener.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int kStartMs = 8000;
// The supervisor ends a match after more than five seconds of silence, on its once-a-second tick.
constexpr int kMatchEndMs = 15000;
const std::string kLogHeader =
    "time,mode,ID,rank,location,ip,goal,concede,antenna bar,latency,Home_or_Away,matches on server,team_name,"
    "statistic";

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, separator);) fields.push_back(field);
  return fields;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class MatchRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    net_.emplace();
    ASSERT_TRUE(net_->ok()) << net_->LastError();
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
    far_.emplace(net_->FarNamespace(), "far0");
    ASSERT_TRUE(far_->ok());
  }

  // The monitor writes nothing to standard error in a match: no failure, and no sanitizer report.
  void TearDown() override {
    if (monitor_) {
      EXPECT_EQ(monitor_->Errors(), "");
    }
  }

  // The monitor with its port scan switched off, so a match ends as soon as its traffic stops.
  MonitorProcess& StartMonitor() {
    const std::filesystem::path folder = std::filesystem::path(dir_.path()) / "noscan";
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(VANTOR_BINARY, folder / "VantorOpponent");
    MonitorOptions options;
    options.binary = (folder / "VantorOpponent").string();
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    monitor_.emplace(options);
    EXPECT_TRUE(monitor_->WaitForOutput(" Listening on (mon0) /////", kStartMs)) << monitor_->Output();
    return *monitor_;
  }

  // The fields of the one match line in matchlog.csv, after its header.
  std::vector<std::string> LoggedMatch() {
    const std::vector<std::string> lines = ReadLines(dir_.path() + "/matchlog.csv");
    EXPECT_EQ(lines.size(), 2u);
    if (lines.size() != 2) return {};
    EXPECT_EQ(lines[0], kLogHeader);
    return Split(lines[1], ',');
  }

  std::optional<TestNetwork> net_;
  std::optional<FrameInjector> far_;
  TempDir dir_;
  std::optional<MonitorProcess> monitor_;
};

TEST_F(MatchRoadTest, PeerToPeerMatchIsAnnouncedMeasuredAndLogged) {
  MonitorProcess& monitor = StartMonitor();
  traffic::PeerMatchOptions road;
  road.messages = 4500;  // at 1 ms, the report four seconds in has passed sequence number 2999
  road.messageIntervalUs = 1000;
  road.lossPercent = 10;
  road.latencyMs = 40;
  ASSERT_TRUE(far_->SendRoad(traffic::PeerMatch(road)));

  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  const std::string out = monitor.Output();
  const size_t announced = out.find("\n\n  Opponent: 198.19.0.2:40001 Local 198.18.7.1:40000,  \t");
  ASSERT_NE(announced, std::string::npos) << out;
  EXPECT_NE(out.find("\tThis is a \x1b[47;31;1mpeer-peer match\x1b[0m\tLatency \x1b[40;33;1m", announced),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("ms\x1b[0m, Antenna estimated: 4 bar", announced), std::string::npos) << out;
  EXPECT_NE(out.find(" \x1b[;;1m198.19.0.2\x1b[0m, \x1b[;;1m", announced), std::string::npos) << out;
  EXPECT_NE(out.find("ms, Lose:\x1b[;;1m", announced), std::string::npos) << out;

  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "peer-peer match");
  EXPECT_EQ(logged[2], "ID");
  EXPECT_EQ(logged[3], "400");
  EXPECT_EQ(logged[5], "198.19.0.2");
  EXPECT_EQ(logged[6] + "," + logged[7], "0,0");
  // The first match message announces the match again, which puts the antenna estimate back to 2.
  EXPECT_EQ(logged[8], "2 bar");
  EXPECT_TRUE(logged[9].ends_with(" ms") && logged[9] != "-1 ms") << logged[9];
  EXPECT_EQ(logged[10] + "," + logged[11] + "," + logged[12], "Home_or_Away,0 matches,team_name");
  // Every latency sample was about 40 ms: all of them in the first bucket.
  const std::vector<std::string> histogram = Split(logged[13], ' ');
  ASSERT_EQ(histogram.size(), 9u);
  EXPECT_GE(std::stoi(histogram[0]), 1);
  for (size_t i = 1; i < histogram.size(); ++i) EXPECT_EQ(histogram[i], "0");
}

TEST_F(MatchRoadTest, RelayedMatchIsConfirmedReportedAndLogged) {
  TcpListener server(net_->FarNamespace(), kFarHost, 30001);
  ASSERT_TRUE(server.ok());
  MonitorProcess& monitor = StartMonitor();
  traffic::RelayedMatchOptions road;
  road.groups = 30;
  road.lostPerGroup = 26;  // 10.15625 % of every group
  road.messageIntervalUs = 500;
  road.sampleIntervalMs = 250;
  road.latencyMs = 40;
  ASSERT_TRUE(far_->SendRoad(traffic::RelayedMatch(road)));

  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  const std::string out = monitor.Output();
  const size_t announced = out.find("\n\n  Opponent: 198.19.0.2:30001 Local 198.18.7.1:40000,  \t");
  ASSERT_NE(announced, std::string::npos) << out;
  const size_t mode =
      out.find("\tThis match is forwarded by server \x1b[47;34;1m (peer-server-peer)\x1b[0m", announced);
  EXPECT_NE(mode, std::string::npos) << out;
  const size_t confirming = out.find("\a\x1b[40;33;1m*****Confirming*****\x1b[0m", announced);
  EXPECT_NE(confirming, std::string::npos) << out;
  // The first report waits for a second group change, so it counts the first group's 230 messages and
  // the next group's first two; later groups lose their 10.2 % quietly, one mark each.
  const size_t loss = out.find("ms, Lose:\x1b[;;1m9.4%\x1b[0m 24/256 ", announced);
  EXPECT_NE(loss, std::string::npos) << out;
  EXPECT_NE(out.find('_', loss), std::string::npos) << "groups with the same loss give a mark" << out;

  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "forwarded by server");
  EXPECT_EQ(logged[5], "198.19.0.2");
}

TEST_F(MatchRoadTest, SpeedTestServersAreLearnedFromLocalRequests) {
  MonitorProcess& monitor = StartMonitor();
  traffic::SpeedTestOptions road;
  road.servers = {kFarHost, kSecondFarHost};
  road.requests = 5;
  road.requestIntervalMs = 20;
  ASSERT_TRUE(far_->SendRoad(traffic::SpeedTest(road)));
  EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kStartMs)) << monitor.Output();
  EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 42 speed server[198.19.0.3]", kStartMs)) << monitor.Output();
}

}  // namespace
}  // namespace vantor::test
