// -w on the wire: a live peer-to-peer match saved while it is watched, analysed again with -r, shows the
// same reports and logs the same match; --log puts the log where it says and nowhere else.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "live/live_match.h"
#include "support/capture_file.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int kRecordingFlushMs = 5000;
constexpr int kReplayMs = 30000;

// What the monitor reported of the match on its capture times: from the first loss report line, with the
// latency dots and bells that follow it, up to the match end's own time. The announcement's time and the
// match end's are when the monitor got to them (the wall clock live, the capture's clock in the analysis).
std::string MatchReports(const std::string& out) {
  const size_t report = out.find("ms, Lose:");
  const size_t from = out.rfind('\n', report);
  const size_t to = out.find("\nUTC:", report == std::string::npos ? 0 : report);
  if (report == std::string::npos || from == std::string::npos || to == std::string::npos) return "";
  return out.substr(from, to - from);
}

// A log line without its first field, the match end's time.
std::string AfterTime(const std::string& line) { return line.substr(line.find(',')); }

class CaptureRecordingTest : public LiveMatchTest {};

TEST_F(CaptureRecordingTest, TheRecordingOfALiveMatchAnalysesToTheSameReportsAndLog) {
  const std::filesystem::path folder = std::filesystem::path(dir_.path()) / "monitor";
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory(folder / "logs");
  const std::string program = (folder / "VantorOpponent").string();
  std::filesystem::copy_file(VANTOR_BINARY, program);
  const std::string recording = FileIn(dir_, "evening.pcap");
  const std::string log = (folder / "logs" / "evening.csv").string();

  MonitorOptions options;
  options.binary = program;
  options.netns = net_->MonitorNamespace();
  options.workDir = dir_.path();
  options.extraEnv = {kMonitorZone};
  options.args = {"-w", recording, "--log", log};
  monitor_.emplace(options);
  ASSERT_TRUE(monitor_->WaitForOutput(" Listening on (mon0) /////", kMonitorStartMs)) << monitor_->Output();

  traffic::PeerMatchOptions match;
  match.local = {kMonitorAddress, 40000};
  match.opponent = {kFarHost, 40001};
  // Nine seconds of messages: two reports, four seconds apart, the second past the point that logs the match.
  match.messages = 4500;
  match.lossPercent = 2;
  match.messageIntervalUs = 2000;
  const traffic::Road road = traffic::PeerMatch(match);
  ASSERT_TRUE(far_->SendRoad(road));
  // Another program's datagrams to the player's machine: the recording is the player's match, not them.
  const std::string syslog = "<34>Oct 11 22:14:15 host su: password=hunter2";
  ASSERT_TRUE(far_->SendUdp(UdpDatagram(kFarHost, 40514, kMonitorAddress, 514, {syslog.begin(), syslog.end()})));
  ASSERT_TRUE(far_->SendUdp(UdpDatagram(kFarHost, 40161, kMonitorAddress, 161, {0x30, 0x29, 0x02, 0x01, 0x01})));
  ASSERT_TRUE(monitor_->WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor_->Output();
  // The match end writes the recording out: every datagram of the match is in it, and nothing else, without
  // stopping the monitor.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRecordingFlushMs);
  while (FramesIn(recording) < road.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(FramesIn(recording), road.size());
  const std::string live = monitor_->Output();
  monitor_->Stop();

  // The log went where --log said, and nowhere else.
  const std::vector<std::string> logged = ReadLines(log);
  ASSERT_EQ(logged.size(), 2u) << live;
  EXPECT_EQ(logged[0], kLogHeader);
  EXPECT_FALSE(std::filesystem::exists(FileIn(dir_, "matchlog.csv")));

  TempDir again;
  MonitorOptions analysis;
  analysis.binary = program;
  analysis.workDir = again.path();
  analysis.extraEnv = {kMonitorZone};
  analysis.args = {"--local", kMonitorAddress, "-r", recording};
  MonitorProcess replay(analysis);
  ASSERT_EQ(replay.WaitForExit(kReplayMs), 0) << replay.Errors();
  // The analysis's findings alone: the one match of the evening, logged.
  EXPECT_EQ(replay.Errors().rfind("Analysed " + recording + ": ", 0), 0u) << replay.Errors();
  EXPECT_NE(replay.Errors().find(" 1 match found, 1 logged, 0 not logged\n"), std::string::npos) << replay.Errors();
  const std::string reports = MatchReports(live);
  ASSERT_NE(reports.find("Server quality statiscs"), std::string::npos) << live;
  EXPECT_EQ(MatchReports(replay.Output()), reports);
  const std::vector<std::string> replayed = ReadLines(FileIn(again, "matchlog.csv"));
  ASSERT_EQ(replayed.size(), 2u) << replay.Output();
  EXPECT_EQ(AfterTime(replayed[1]), AfterTime(logged[1]));
}

// A path the player cannot write ends start-up with the reason, before the monitor listens; a link there
// is not followed.
TEST_F(CaptureRecordingTest, ARecordingThatCannotBeWrittenEndsStartUp) {
  const std::string target = FileIn(dir_, "target.pcap");
  std::filesystem::create_symlink(target, FileIn(dir_, "link.pcap"));
  struct Case {
    std::string path;
    std::string says;
  };
  for (const Case& c : {Case{FileIn(dir_, "no/such/evening.pcap"), "No such file or directory"},
                        Case{FileIn(dir_, "link.pcap"), "not a regular file"}}) {
    SCOPED_TRACE(c.path);
    MonitorOptions options;
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    options.args = {"-w", c.path};
    MonitorProcess monitor(options);
    EXPECT_EQ(monitor.WaitForExit(kMonitorStartMs), 2);
    EXPECT_EQ(monitor.Errors(), "Unable to write the capture to " + c.path + ": " + c.says + "\n");
    EXPECT_EQ(monitor.Output().find("Listening on"), std::string::npos) << monitor.Output();
    EXPECT_FALSE(std::filesystem::exists(target));
  }
}

}  // namespace
}  // namespace vantor::test
