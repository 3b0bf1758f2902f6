// Two consoles of a household on the wire at once: one in a relayed match, whose server is scanned and
// probed for it, the other in a peer-to-peer match; each announced, measured, labelled and logged apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/live_match.h"
#include "support/tcp_listener.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int kScanMs = 10000;
const char* const kCouch = "198.18.7.11";    // the relayed match's console, named couch
const char* const kDesk = "198.18.7.10";     // the peer-to-peer match's, unnamed
const char* const kOpponent = "198.19.0.3";  // the desk's opponent

size_t Count(const std::string& text, const std::string& part) {
  size_t found = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The console's lines that hold part, each whole.
std::vector<std::string> LinesWith(const std::string& out, const std::string& part) {
  std::vector<std::string> lines;
  for (size_t at = out.find(part); at != std::string::npos; at = out.find(part, at + 1)) {
    const size_t start = out.rfind('\n', at);
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1));
  }
  return lines;
}

class TwoStationsTest : public LiveMatchTest {};

TEST_F(TwoStationsTest, ARelayedAndAPeerMatchAtOnceAreMeasuredAndLoggedApart) {
  // The relay server's one match: the scan finds it, the probes measure the server through it.
  TcpListener serverMatch(net_->FarNamespace(), kFarHost, 30500);
  ASSERT_TRUE(serverMatch.ok());
  MonitorProcess& monitor = StartMonitor(/*scan=*/true, {"--station", std::string("couch=") + kCouch});

  traffic::RelayedMatchOptions pairing;
  pairing.local = {kCouch, 40000};
  pairing.groups = 0;
  ASSERT_TRUE(far_->SendRoad(traffic::RelayedMatch(pairing)));
  ASSERT_TRUE(monitor.WaitForOutput("is holding \x1b[40;33;1m1 matches", kScanMs)) << monitor.Output();
  ASSERT_TRUE(monitor.WaitForOutput("Latency to the server: ", 8000)) << monitor.Output();
  EXPECT_TRUE(serverMatch.WaitForAccepted(2)) << "the scan and a probe reach the couch's server";

  // Now both play: the couch's server sends its groups while the desk plays peer-to-peer, 10 % lost.
  traffic::RelayedMatchOptions groups;
  groups.local = {kCouch, 40000};
  groups.pairing = false;
  groups.groups = 30;
  groups.messageIntervalUs = 1000;
  traffic::PeerMatchOptions peer;
  peer.local = {kDesk, 40000};
  peer.opponent = {kOpponent, 40001};
  peer.messages = 5000;
  peer.messageIntervalUs = 2000;
  peer.lossPercent = 10;
  peer.latencyMs = 40;
  {
    RoadSender desk(*far_, traffic::PeerMatch(peer));
    EXPECT_TRUE(far_->SendRoad(traffic::RelayedMatch(groups)));
    EXPECT_TRUE(desk.Finish());
  }
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  for (int i = 0; i < 100 && Count(monitor.Output(), "\tMatch ends\n") < 2; ++i)
    ASSERT_TRUE(monitor.WaitForOutputAfter(monitor.Output().size(), "\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  const std::string out = monitor.Output();

  // Each match announced on lines that name its station; the relayed one confirmed once, for the couch.
  EXPECT_EQ(Count(out, "\n[couch]   Opponent: 198.19.0.2:30001 Local 198.18.7.11:40000,"), 1u) << out;
  EXPECT_GE(Count(out, std::string("\n[") + kDesk + "]   Opponent: " + kOpponent + ":40001 Local " + kDesk), 1u) << out;
  const std::vector<std::string> confirming = LinesWith(out, "*****Confirming*****");
  ASSERT_EQ(confirming.size(), 1u) << out;
  EXPECT_EQ(confirming[0].rfind("[couch] ", 0), 0u) << confirming[0];
  // The desk's loss lines are the desk's: its opponent (in bold) and its label, never the couch's server.
  const std::vector<std::string> deskLoss = LinesWith(out, std::string(kOpponent) + "\x1b[0m, ");
  ASSERT_FALSE(deskLoss.empty()) << out;
  for (const std::string& line : deskLoss) {
    EXPECT_EQ(line.rfind(std::string("[") + kDesk + "] ", 0), 0u) << line;
    EXPECT_NE(line.find("Lose:"), std::string::npos) << line;
    EXPECT_EQ(line.find("198.19.0.2"), std::string::npos) << line;
  }
  // The couch's lines never name the desk's opponent.
  for (const std::string& line : LinesWith(out, "[couch] ")) EXPECT_EQ(line.find(kOpponent), std::string::npos) << line;

  // Each match its own line: the named couch in a log of its own, the desk in matchlog.csv.
  const std::vector<std::string> desk = ReadLogLines(LogPath(), 2);
  ASSERT_EQ(desk.size(), 2u);
  EXPECT_EQ(desk[0], kLogHeader);
  EXPECT_NE(desk[1].find(std::string(",peer-peer match,ID,400,/,") + kOpponent + ","), std::string::npos) << desk[1];
  EXPECT_NE(desk[1].find(",0 matches,"), std::string::npos) << desk[1];
  const std::vector<std::string> couch = ReadLogLines(dir_.path() + "/matchlog-couch.csv", 2);
  ASSERT_EQ(couch.size(), 2u);
  EXPECT_EQ(couch[0], kLogHeader);
  EXPECT_NE(couch[1].find(",forwarded by server,ID,400,/,198.19.0.2,"), std::string::npos) << couch[1];
  EXPECT_NE(couch[1].find(",1 matches,"), std::string::npos) << couch[1];
}

}  // namespace
}  // namespace vantor::test
