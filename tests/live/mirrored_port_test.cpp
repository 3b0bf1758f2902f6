// A mirrored switch port as players set one up: the monitor's adapter has no IPv4 address (only its
// IPv6 link-local one) and sees a console's match go by. Named with -i it captures there, the console's
// address taken from --local or learned from the game's own requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/live_match.h"
#include "match/classifier.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

// The console on the mirrored port: another machine than the monitor's, in the same network.
constexpr const char* kConsole = "198.18.7.10";

// A peer-to-peer match between the console (port 40000) and the far host (port 40001), as PeerMatchUpTo
// has it for the monitor's own machine: the request and the start response, match messages numbered up to
// 2999 (which qualifies the match for the log) and a latency sample after the first.
traffic::Road ConsoleMatch(const char* address = kConsole) {
  constexpr int64_t kUsPerMs = 1000;
  const traffic::Endpoint console{address, 40000};
  const traffic::Endpoint opponent{kFarHost, 40001};
  traffic::Road road;
  uint32_t index = 0x000300;
  road.push_back({0, console, opponent, traffic::RequestMessage(kMsgRequestReplace, index)});
  road.push_back({40 * kUsPerMs, opponent, console, traffic::RequestMessage(kMsgPeerStart, index)});
  traffic::AddPeerRun(road, opponent, console, {1000 * kUsPerMs, 0, 1, 0, 1000});
  traffic::AddPeerRun(road, opponent, console, {1200 * kUsPerMs, 1, 2998, 0, 1000});
  traffic::AddPeerRun(road, opponent, console, {5200 * kUsPerMs, 2999, 1, 0, 1000});
  traffic::AddLatencySamples(road, console, opponent, 1001 * kUsPerMs, 1002 * kUsPerMs, 1000, 40, &index);
  traffic::SortByTime(road);
  return road;
}

const std::string kLearning =
    "\nCapturing on mon0, which has no IPv4 address: the player's addresses are learned from the game's own "
    "requests (--local names them)\n";
const std::string kGiven =
    "\nCapturing on mon0, which has no IPv4 address\nThe player's addresses, from --local: 198.18.7.10\n";

class MirroredPortTest : public LiveMatchTest {
 protected:
  void SetUp() override {
    LiveMatchTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The mirrored port's adapter: the standard link's monitor end without its IPv4 address.
    ASSERT_TRUE(net_->Ip(net_->MonitorNamespace(), {"-4", "addr", "flush", "dev", "mon0"})) << net_->LastError();
  }
};

// Without --local the console is learned from its request, which already counts as the player's: the
// match is announced from it on, reported and logged as on the player's own machine.
TEST_F(MirroredPortTest, ConsoleMatchIsLoggedWithTheConsoleLearnedOrGiven) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {"learned from the game's requests", {"-i", "mon0"}, kLearning},
      {"given with --local", {"-i", "mon0", "--local", kConsole}, kGiven},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorProcess& monitor = StartMonitor(/*scan=*/false, c.args);
    const std::string started = monitor.Output();
    EXPECT_EQ(started.find("Ver. "), 0u) << started;
    EXPECT_NE(started.find(c.says + "\nOnly sniff UDP traffic"), std::string::npos) << started;
    EXPECT_TRUE(started.ends_with("\nPress hh to show featurelist\n\n Listening on (mon0) /////")) << started;
    EXPECT_EQ(started.find(" 1:  "), std::string::npos) << "start-up lists no adapter of its own choosing";

    ASSERT_TRUE(far_->SendRoad(ConsoleMatch()));
    ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
    const std::string out = monitor.Output();
    const std::string announced = "\a\a\a\n\n  Opponent: 198.19.0.2:40001 Local 198.18.7.10:40000,  \t/\n";
    const size_t start = out.find(announced);
    ASSERT_NE(start, std::string::npos) << out;
    EXPECT_NE(out.find("\tThis is a \x1b[47;31;1mpeer-peer match\x1b[0m", start), std::string::npos) << out;
    EXPECT_NE(out.find("ms, Lose:", start), std::string::npos) << out;

    const std::vector<std::string> logged = LoggedMatch();
    ASSERT_EQ(logged.size(), 14u);
    EXPECT_EQ(logged[1], "peer-peer match");
    EXPECT_EQ(logged[5], kFarHost);
    EXPECT_EQ(monitor.Errors(), "");
    RemoveMonitor();
  }
}

// The Raspberry Pi's transparent bridge: the monitor's end of the link is a port of a bridge without an
// address, and the capture on the bridge sees the console's match go through.
TEST_F(MirroredPortTest, BridgeBetweenConsoleAndRouterIsCapturedOn) {
  const std::string& ns = net_->MonitorNamespace();
  ASSERT_TRUE(net_->Ip(ns, {"link", "add", "name", "br0", "type", "bridge"})) << net_->LastError();
  ASSERT_TRUE(net_->Ip(ns, {"link", "set", "mon0", "master", "br0"})) << net_->LastError();
  ASSERT_TRUE(net_->Ip(ns, {"link", "set", "br0", "up"})) << net_->LastError();
  Launch launch;
  LaunchMonitor(/*scan=*/false, {"-i", "br0", "--local", kConsole}, launch);
  ASSERT_TRUE(monitor_->WaitForOutput(" Listening on (br0) /////", kMonitorStartMs)) << monitor_->Output();
  EXPECT_NE(monitor_->Output().find("\nCapturing on br0, which has no IPv4 address\nThe player's addresses, from "
                                    "--local: 198.18.7.10\n"),
            std::string::npos)
      << monitor_->Output();
  ASSERT_TRUE(far_->SendRoad(ConsoleMatch()));
  ASSERT_TRUE(monitor_->WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor_->Output();
  EXPECT_NE(monitor_->Output().find("\a\a\a\n\n  Opponent: 198.19.0.2:40001 Local 198.18.7.10:40000,  \t/\n"),
            std::string::npos)
      << monitor_->Output();
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "peer-peer match");
  EXPECT_EQ(logged[5], kFarHost);
}

// --local on an adapter that has an IPv4 address (a box whose own address is in another network than the
// console's): the console named is the player's, and its match is followed as on its own machine.
using LocalAddressOptionTest = LiveMatchTest;

TEST_F(LocalAddressOptionTest, AConsoleInAnotherNetworkIsNamedLive) {
  constexpr const char* kOtherNetwork = "198.19.7.10";  // not the monitor's 198.18.7.x, not the opponent's
  MonitorProcess& monitor = StartMonitor(/*scan=*/false, {"--local", kOtherNetwork});
  EXPECT_NE(monitor.Output().find("\nThe player's addresses, from --local: 198.19.7.10\n\nOnly sniff UDP traffic"),
            std::string::npos)
      << monitor.Output();
  EXPECT_EQ(monitor.Output().find("Capturing on"), std::string::npos) << monitor.Output();
  ASSERT_TRUE(far_->SendRoad(ConsoleMatch(kOtherNetwork)));
  ASSERT_TRUE(monitor.WaitForOutput("\tMatch ends\n", kMatchEndMs)) << monitor.Output();
  EXPECT_NE(monitor.Output().find("\a\a\a\n\n  Opponent: 198.19.0.2:40001 Local 198.19.7.10:40000,  \t/\n"),
            std::string::npos)
      << monitor.Output();
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[5], kFarHost);
}

// The new line reads in the player's language, as the banner after it does.
TEST_F(MirroredPortTest, ChineseLocaleSaysSoInChinese) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"-i", "mon0"}, "\n在没有IPv4地址的网卡 mon0 上抓包：玩家的地址从游戏自己的请求中得知（也可以用 --local 指定）\n"},
      {{"-i", "mon0", "--local", kConsole}, "\n在没有IPv4地址的网卡 mon0 上抓包\n玩家的地址（--local 指定）：198.18.7.10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    MonitorProcess& monitor = StartMonitor(/*scan=*/false, c.args, "zh_CN.UTF-8");
    const std::string out = monitor.Output();
    EXPECT_NE(out.find(c.says + "\t如果匹配成功"), std::string::npos) << out;
    EXPECT_EQ(out.find("Capturing"), std::string::npos) << out;
    EXPECT_EQ(out.find("根据绑定IP"), std::string::npos) << "the guidance is for choosing among listed adapters";
    RemoveMonitor();
  }
}

// Start-up by itself still leaves such an adapter: with no other it says why, and names -i.
TEST_F(MirroredPortTest, WithoutTheNameStartUpLeavesTheAdapterAndSaysHowToTakeIt) {
  MonitorProcess& monitor = LaunchMonitor(/*scan=*/false, {}, Launch{});
  ASSERT_TRUE(monitor.WaitForOutput("Press any key to continue . . . ", kMonitorStartMs)) << monitor.Output();
  const std::string out = monitor.Output();
  EXPECT_NE(out.find("\n没有找到网卡，只能退出程序\nNo adapter can be used:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  mon0: no IPv4 address\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n  mon0: no IPv4 address, so never chosen by itself; -i mon0 captures on it (a switch's "
                     "mirrored port, say)\n"),
            std::string::npos)
      << out;
  monitor.SendInput("k");
  EXPECT_EQ(monitor.WaitForExit(kMonitorStartMs), 0);
}

}  // namespace
}  // namespace vantor::test
