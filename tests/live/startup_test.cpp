// The built monitor started in test namespaces: adapter listing, choice, failures and the scan switch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/monitor_process.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

constexpr int kWaitMs = 8000;
// Long enough for a monitor that would wrongly go on to end; a correct one is waiting for a key.
constexpr int kStillWaitingMs = 300;

const std::string kPause = "Press any key to continue . . . ";
const std::string kOutOfRange = "\n选择网卡编号超出范围.\n";
const std::string kMonitorListed = " 1:  IP:198.18.7.1\t\t\tNo Description\n";
const std::string kLoopbackListed = " 2:  IP:127.0.0.1\t\t\tNo Description\n";
const std::string kOnlyOne =
    "\nPress hh to show featurelist\n\n There is only one active adapter. Automatically selected "
    "\n Listening on (mon0) /////";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    net_.emplace();
    ASSERT_TRUE(net_->ok()) << net_->LastError();
  }

  // One adapter the monitor can choose: the standard link, loopback left down.
  void OneAdapter() { ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError(); }
  // Two: the standard link and loopback.
  void TwoAdapters() {
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
    ASSERT_TRUE(net_->LoopbackUp()) << net_->LastError();
  }

  MonitorOptions Options(std::vector<std::string> args = {}) {
    MonitorOptions options;
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    options.args = std::move(args);
    return options;
  }

  // The monitor has printed the pause prompt and must still be waiting for the key; the key ends it.
  static std::optional<int> StatusAfterKey(MonitorProcess& monitor) {
    EXPECT_TRUE(monitor.WaitForOutput(kPause, kWaitMs)) << monitor.Output();
    EXPECT_FALSE(monitor.WaitForExit(kStillWaitingMs)) << "ended without waiting for a key";
    monitor.SendInput("k");
    return monitor.WaitForExit(kWaitMs);
  }

  std::optional<TestNetwork> net_;
  TempDir dir_;
};

TEST_F(StartupTest, OneAdapterIsChosenWithoutPromptWhateverTheArgument) {
  OneAdapter();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"12"}, {"x"}, {"0"}}) {
    SCOPED_TRACE(args.empty() ? "no argument" : "argument " + args[0]);
    MonitorProcess monitor(Options(args));
    ASSERT_TRUE(monitor.started());
    ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
    const std::string out = monitor.Output();
    EXPECT_EQ(out.rfind("Ver. ", 0), 0u) << out;
    EXPECT_NE(out.find("\n" + kMonitorListed), std::string::npos) << out;
    EXPECT_EQ(out.find(" 2:  "), std::string::npos) << out;
    EXPECT_EQ(out.find("Please enter"), std::string::npos) << out;
    EXPECT_EQ(out.find("Select  No."), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(kOnlyOne)) << out;
    EXPECT_FALSE(monitor.WaitForExit(0));
  }
}

TEST_F(StartupTest, TwoAdaptersPromptForTheNumber) {
  TwoAdapters();
  struct Case {
    std::string answer;
    std::string listening;  // empty: the answer is out of range
  };
  for (const Case& c : std::vector<Case>{{"1\n", "mon0"}, {"2\n", "lo"}, {"word\n", ""}, {"0\n", ""}, {"3\n", ""}}) {
    SCOPED_TRACE("answer " + c.answer);
    MonitorProcess monitor(Options());
    ASSERT_TRUE(monitor.WaitForOutput("Please enter the number to select adapter(1-2):", kWaitMs))
        << monitor.Output() << monitor.Errors();
    EXPECT_NE(monitor.Output().find("\n" + kMonitorListed + kLoopbackListed), std::string::npos) << monitor.Output();
    const size_t asked = monitor.Output().size();
    monitor.SendInput(c.answer);
    if (c.listening.empty()) {
      ASSERT_TRUE(monitor.WaitForOutputAfter(asked, kOutOfRange + kPause, kWaitMs)) << monitor.Output();
      EXPECT_EQ(StatusAfterKey(monitor), 255);
      continue;
    }
    ASSERT_TRUE(monitor.WaitForOutputAfter(asked, "/////", kWaitMs)) << monitor.Output();
    const std::string out = monitor.Output();
    EXPECT_TRUE(out.ends_with("\nPress hh to show featurelist\n\n Listening on (" + c.listening + ") /////")) << out;
    EXPECT_FALSE(monitor.WaitForExit(0));
  }
}

// A service's input is /dev/null: nobody can answer, so the monitor asks nothing and says how to choose.
TEST_F(StartupTest, WithNobodyToTypeTwoAdaptersAreNotPromptedFor) {
  TwoAdapters();
  MonitorOptions options = Options();
  options.nullInput = true;
  MonitorProcess monitor(options);
  EXPECT_EQ(monitor.WaitForExit(kWaitMs), 2);
  EXPECT_EQ(monitor.Output().find("Please enter"), std::string::npos) << monitor.Output();
  EXPECT_EQ(monitor.Errors(),
            "2 adapters can carry the game's traffic and nobody can answer which: name one with -i NAME (-D lists "
            "them)\n");
  // With the adapter named, it captures and waits for no key.
  MonitorOptions named = Options({"-i", "mon0"});
  named.nullInput = true;
  MonitorProcess running(named);
  EXPECT_TRUE(running.WaitForOutput(" Listening on (mon0) /////", kWaitMs)) << running.Output() << running.Errors();
  EXPECT_FALSE(running.WaitForExit(500));
  // A choice out of range ends at once: the pause after its message waits for no key.
  MonitorOptions wrong = Options({"3"});
  wrong.nullInput = true;
  MonitorProcess ended(wrong);
  EXPECT_EQ(ended.WaitForExit(kWaitMs), 255) << ended.Output();
}

TEST_F(StartupTest, PromptAnswerFromATerminalIsEchoed) {
  TwoAdapters();
  MonitorOptions options = Options();
  options.terminalInput = true;
  MonitorProcess monitor(options);
  ASSERT_TRUE(monitor.WaitForOutput("select adapter(1-2):", kWaitMs)) << monitor.Output();
  monitor.SendInput("2\n");
  ASSERT_TRUE(monitor.WaitForOutput("\n Listening on (lo) /////", kWaitMs)) << monitor.Output();
  EXPECT_NE(monitor.Echo().find('2'), std::string::npos);
}

TEST_F(StartupTest, TwoAdaptersTakeTheArgument) {
  TwoAdapters();
  struct Case {
    std::vector<std::string> args;
    std::string expected;       // printed after the listing
    std::optional<int> status;  // nothing: the monitor runs on
  };
  const std::vector<Case> cases = {
      {{"12"}, "too many cards\n" + kPause, 0},
      {{"x"}, "Select  No. 72 adapter  by parameter \n" + kOutOfRange + kPause, 255},
      {{"0"}, "Select  No. 0 adapter  by parameter \n" + kOutOfRange + kPause, 255},
      {{"3"}, "Select  No. 3 adapter  by parameter \n" + kOutOfRange + kPause, 255},
      {{"2", "1"}, "Select  No. 2 adapter  by parameter \n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("argument " + c.args[0]);
    MonitorProcess monitor(Options(c.args));
    ASSERT_TRUE(monitor.WaitForOutput(kLoopbackListed + c.expected, kWaitMs)) << monitor.Output() << monitor.Errors();
    EXPECT_EQ(monitor.Output().find("Please enter"), std::string::npos);
    if (c.status) {
      EXPECT_EQ(StatusAfterKey(monitor), c.status);
    } else {
      EXPECT_TRUE(monitor.WaitForOutput("\n Listening on (lo) /////", kWaitMs)) << monitor.Output();
      EXPECT_FALSE(monitor.WaitForExit(0));
    }
  }
}

TEST_F(StartupTest, PauseReturnsAtEndOfInput) {
  TwoAdapters();
  MonitorProcess monitor(Options({"12"}));
  monitor.CloseInput();
  EXPECT_EQ(monitor.WaitForExit(kWaitMs), 0) << monitor.Output();
  EXPECT_NE(monitor.Output().find("too many cards\n" + kPause), std::string::npos) << monitor.Output();
}

// The start tells why each adapter cannot be used, as -D does, before the pause.
TEST_F(StartupTest, NoQualifyingAdapterEndsAfterThePause) {
  MonitorProcess monitor(Options());
  ASSERT_TRUE(monitor.WaitForOutput("\n" + kPause, kWaitMs)) << monitor.Output();
  EXPECT_NE(monitor.Output().find("\n没有找到网卡，只能退出程序\nNo adapter can be used:\n"), std::string::npos)
      << monitor.Output();
  EXPECT_NE(monitor.Output().find("\n  any: no IPv4 address\n"), std::string::npos) << monitor.Output();
  EXPECT_EQ(StatusAfterKey(monitor), 0);
  EXPECT_EQ(monitor.Output().find(" 1:  "), std::string::npos);
}

TEST_F(StartupTest, OnlyAdaptersWithAUsableFirstIPv4AddressAreListed) {
  LinkSpec listed = StandardLink();
  listed.monitorAddresses.push_back("169.254.4.1/16");  // not first: listed, and shown
  LinkSpec linkLocalFirst;
  linkLocalFirst.monitorEnd = "mon1";
  linkLocalFirst.farEnd = "far1";
  linkLocalFirst.monitorAddresses = {"169.254.3.1/16", "198.18.9.1/32"};
  LinkSpec ipv6Only;
  ipv6Only.monitorEnd = "mon2";
  ipv6Only.farEnd = "far2";
  ipv6Only.monitorAddresses = {"2001:db8:7::1/64"};
  for (const LinkSpec& link : {listed, linkLocalFirst, ipv6Only}) ASSERT_TRUE(net_->AddLink(link)) << net_->LastError();

  MonitorProcess monitor(Options());
  ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
  const std::string out = monitor.Output();
  EXPECT_NE(out.find("\n 1:  IP:198.18.7.1\tIP:169.254.4.1\t\t\tNo Description\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" 2:  "), std::string::npos) << out;
  EXPECT_EQ(out.find("198.18.9.1"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with(kOnlyOne)) << out;
}

TEST_F(StartupTest, ChineseLocaleGetsTheGuidanceAndTheChineseBanner) {
  TwoAdapters();
  MonitorOptions options = Options({"1"});
  options.lang = "zh_CN.UTF-8";
  MonitorProcess monitor(options);
  ASSERT_TRUE(monitor.WaitForOutput("\n Listening on (mon0) /////", kWaitMs)) << monitor.Output();
  const std::string out = monitor.Output();
  EXPECT_NE(
      out.find(
          "\n根据绑定IP或者网卡描述选择真实在用的有线网卡，一般名字里包含Realtek、GbE、 Ethernet、Controller之类字眼\n"
          "比如 Realtek PCIe GbE Family Controller， Killer E2200 Gigabit Ethernet Controller 之类\n"
          "比如绑定IP地址以 192.168 开头之类\n\n" +
          kMonitorListed),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("\t丢包率是根据收到的消息内容分析。一般10%以下丢包都可以接受\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n\t正在监听......屏幕上只显示丢包率波动超过 2% 的信息\n\n Listening on (mon0) /////"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Press hh"), std::string::npos) << out;
}

TEST_F(StartupTest, NoscanInTheProgramPathSwitchesTheScanOff) {
  OneAdapter();
  struct Case {
    std::string folder;
    bool scanOff;
  };
  for (const Case& c : std::vector<Case>{{"noscan", true}, {"build-noscan-copy", true}, {"NoScan", false}}) {
    SCOPED_TRACE(c.folder);
    const std::filesystem::path folder = std::filesystem::path(dir_.path()) / c.folder;
    std::filesystem::create_directory(folder);
    const std::filesystem::path program = folder / "VantorOpponent";
    std::filesystem::create_symlink(VANTOR_BINARY, program);
    MonitorOptions options = Options();
    options.binary = program.string();
    MonitorProcess monitor(options);
    ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
    const std::string out = monitor.Output();
    const size_t line = out.find("\n'noscan' in the file name. Don't scan the server\n");
    if (c.scanOff) {
      // Right after the version line.
      EXPECT_EQ(line, out.find('\n')) << out;
    } else {
      EXPECT_EQ(line, std::string::npos) << out;
    }
  }
}

// --no-scan does what "noscan" in the path does, and says so in its own words in the same place; with
// both, the path's line is the one printed.
TEST_F(StartupTest, NoScanOptionSwitchesTheScanOff) {
  OneAdapter();
  const std::filesystem::path folder = std::filesystem::path(dir_.path()) / "noscan";
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(VANTOR_BINARY, folder / "VantorOpponent");
  struct Case {
    std::string binary;
    std::string line;
  };
  for (const Case& c : {Case{VANTOR_BINARY, "\n'--no-scan' given. Don't scan the server\n"},
                        Case{(folder / "VantorOpponent").string(), "\n'noscan' in the file name. Don't scan the server\n"}}) {
    SCOPED_TRACE(c.binary);
    MonitorOptions options = Options({"--no-scan"});
    options.binary = c.binary;
    MonitorProcess monitor(options);
    ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
    const std::string out = monitor.Output();
    EXPECT_EQ(out.find(c.line), out.find('\n')) << out;
    EXPECT_EQ(out.find("Don't scan the server"), out.rfind("Don't scan the server")) << "said once";
  }
}

}  // namespace
}  // namespace vantor::test
