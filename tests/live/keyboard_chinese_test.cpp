// Keyboard commands of a Chinese system, typed during live matches: what they record reaches the match log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "keyboard_live.h"
#include "support/tcp_listener.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr const char* kChinese = "zh_CN.UTF-8";
// The supervisor ends a match after more than five seconds of silence, on its once-a-second tick.
constexpr int kMatchEndMs = 15000;
// Past the latest moment at which a match without an open prompt would have been logged.
constexpr int kPastMatchEndMs = 8500;
constexpr int kMatchEventMs = 10000;

constexpr const char* kIdPrompt = "\n输入ID ";
constexpr const char* kScorePrompt = "\n输入比赛结果，格式为： 进球数 丢球数。 例如： 3 2， 表示进3球丢两球  :";

class KeyboardChineseTest : public KeyboardLiveTest {
 protected:
  // The fields of the one match line in matchlog.csv, after its header.
  std::vector<std::string> LoggedMatch() {
    const std::vector<std::string> lines = ReadLogLines(MatchLogPath(), 2);
    EXPECT_EQ(lines.size(), 2u);
    if (lines.size() != 2) return {};
    EXPECT_EQ(lines[0], kMatchLogHeader);
    return SplitFields(lines[1], ',');
  }
};

TEST_F(KeyboardChineseTest, BarsBadConnectionIdAndScoreTypedInAPeerMatchAreLogged) {
  MonitorProcess& monitor = StartMonitor(kChinese, true);
  traffic::PeerMatchOptions options;
  options.messages = 5500;  // at 1 ms: keys are typed after the first report, while the match runs on
  options.messageIntervalUs = 1000;
  RoadSender road(*far_, traffic::PeerMatch(options));
  // The first report comes after the match's first message, the last one that resets the session.
  ASSERT_TRUE(monitor.WaitForOutput("ms, Lose:", kMatchEventMs)) << monitor.Output();

  // t e is no command here and prints nothing; h h prints the feature list, and the next key starts afresh.
  size_t from = TypeKeys("tehH33");
  ASSERT_TRUE(monitor.WaitForOutputAfter(from, "\n记录本场比赛信号格 3", kReplyMs)) << monitor.Output();
  const size_t list = monitor.Output().find("\n> Use npcap api", from);
  EXPECT_NE(list, std::string::npos) << monitor.Output();
  EXPECT_LT(list, monitor.Output().find("\n记录本场比赛信号格 3", from));
  from = TypeKeys("34fF");
  ASSERT_TRUE(monitor.WaitForOutputAfter(from, "\nRecord a bad connection match", kReplyMs)) << monitor.Output();
  // One word is the ID; the rest of the answer line goes with it and never turns into keys.
  from = Answer("jL", kIdPrompt, "Striker9 55");
  EXPECT_TRUE(monitor.WaitForOutputAfter(from, "Got Striker9\n", kReplyMs)) << monitor.Output();
  from = Answer("Jg", kScorePrompt, "3 2");
  EXPECT_TRUE(monitor.WaitForOutputAfter(from, "Got 进球3  丢球2\n", kReplyMs)) << monitor.Output();
  EXPECT_EQ(monitor.Output().find("输入扫描IP"), std::string::npos) << monitor.Output();
  for (const char* bars : {"信号格 4", "信号格 5"}) EXPECT_EQ(monitor.Output().find(bars), std::string::npos) << bars;

  ASSERT_TRUE(road.Finish());
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "Bad_Server");
  EXPECT_EQ(logged[2], "Striker9");
  EXPECT_EQ(logged[3], "400");
  EXPECT_EQ(logged[5], kFarHost);
  EXPECT_EQ(logged[6] + "," + logged[7], "3,2");
  EXPECT_EQ(logged[8], "3 bar");
  // Both answers were echoed as typed, the keys not at all.
  EXPECT_EQ(monitor.Echo(), "Striker9 55\r\n3 2\r\n");
}

TEST_F(KeyboardChineseTest, ARelayedMatchEndingWhileAPromptIsOpenIsLoggedWithTheAnswer) {
  TcpListener server(net_->FarNamespace(), kFarHost, 30001);
  ASSERT_TRUE(server.ok());
  MonitorProcess& monitor = StartMonitor(kChinese, true);
  traffic::RelayedMatchOptions options;
  options.groups = 30;  // more than 24 group changes: the match qualifies for the log
  options.messageIntervalUs = 500;
  options.sampleIntervalMs = 250;
  RoadSender road(*far_, traffic::RelayedMatch(options));
  ASSERT_TRUE(monitor.WaitForOutput("*****Confirming*****", kMatchEventMs)) << monitor.Output();

  const size_t from = TypeKeys("jl");
  ASSERT_TRUE(monitor.WaitForOutputAfter(from, kIdPrompt, kReplyMs)) << monitor.Output();
  const size_t asked = monitor.Output().find(kIdPrompt, from);
  ASSERT_TRUE(road.Finish());
  EXPECT_FALSE(monitor.WaitForOutputAfter(asked, "Match ends", kPastMatchEndMs)) << monitor.Output();
  EXPECT_FALSE(std::filesystem::exists(MatchLogPath()));
  // Nor does the meter put its group marks into the answer being typed.
  EXPECT_EQ(monitor.Output().find('_', asked), std::string::npos) << monitor.Output();

  ASSERT_TRUE(monitor.SendInput("Keeper7\n"));
  ASSERT_TRUE(monitor.WaitForOutputAfter(asked, "Got Keeper7\n", kReplyMs)) << monitor.Output();
  const size_t answered = monitor.Output().find("Got Keeper7\n", asked);
  // The supervisor has been waiting for the answer: the match ends at its next look, not five seconds on.
  ASSERT_TRUE(monitor.WaitForOutputAfter(answered, "\tMatch ends\n", kReplyMs)) << monitor.Output();
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "forwarded by server");
  EXPECT_EQ(logged[2], "Keeper7");
  EXPECT_EQ(logged[5], kFarHost);
}

}  // namespace
}  // namespace vantor::test
