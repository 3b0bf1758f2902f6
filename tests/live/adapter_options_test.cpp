// The adapter options in test namespaces: the -D list, -i by name or number, unusable names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/monitor_process.h"
#include "support/netns.h"

namespace vantor::test {
namespace {

constexpr int kWaitMs = 8000;

class AdapterOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    net_.emplace();
    ASSERT_TRUE(net_->ok()) << net_->LastError();
    // Two adapters the monitor can use (mon0 and loopback), one that only -i takes (mon1: IPv6 only, as a
    // mirrored port may be) and one it cannot use (mon2: its first IPv4 address is link-local).
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
    ASSERT_TRUE(net_->LoopbackUp()) << net_->LastError();
    LinkSpec v6only;
    v6only.monitorEnd = "mon1";
    v6only.farEnd = "far1";
    v6only.monitorAddresses = {"fd00:18::1/64"};
    v6only.farAddresses = {"fd00:18::2/64"};
    ASSERT_TRUE(net_->AddLink(v6only)) << net_->LastError();
    LinkSpec linkLocal;
    linkLocal.monitorEnd = "mon2";
    linkLocal.farEnd = "far2";
    linkLocal.monitorAddresses = {"169.254.3.1/16"};
    ASSERT_TRUE(net_->AddLink(linkLocal)) << net_->LastError();
  }

  MonitorOptions Options(std::vector<std::string> args) {
    MonitorOptions options;
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    options.args = std::move(args);
    return options;
  }

  std::optional<TestNetwork> net_;
  TempDir dir_;
};

TEST_F(AdapterOptionsTest, ListNamesTheAdaptersAsStartUpNumbersThem) {
  // After them, the adapter that only -i takes, and why start-up leaves it; not the one it cannot use, nor
  // the capture library's `any`.
  const std::string list =
      " 1:  mon0  IP:198.18.7.1\t\t\tNo Description\n"
      " 2:  lo  IP:127.0.0.1\t\t\tNo Description\n"
      "  mon1: no IPv4 address, so never chosen by itself; -i mon1 captures on it (a switch's mirrored port, say)\n";
  for (const char* lang : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(lang);
    MonitorOptions options = Options({"-D"});
    options.lang = lang;
    MonitorProcess monitor(options);
    ASSERT_EQ(monitor.WaitForExit(kWaitMs), 0);
    const std::string chinese =
        " 1:  mon0  IP:198.18.7.1\t\t\tNo Description\n"
        " 2:  lo  IP:127.0.0.1\t\t\tNo Description\n"
        "  mon1: 没有IPv4地址，所以不会被自动选择；用 -i mon1 可以在它上面抓包（比如交换机的镜像端口）\n";
    const std::string& expected = std::string(lang).starts_with("zh") ? chinese : list;
    EXPECT_TRUE(monitor.WaitForOutput(expected, kWaitMs)) << monitor.Output();
    EXPECT_EQ(monitor.Output(), expected);
  }
}

// An adapter without an IPv4 address is taken when it is named, and the start says so: the number of the
// list is for the adapters start-up lists, so there is none for it.
TEST_F(AdapterOptionsTest, AnAdapterWithoutIPv4IsTakenByName) {
  MonitorProcess monitor(Options({"-i", "mon1"}));
  ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
  const std::string out = monitor.Output();
  EXPECT_EQ(out.find("Please enter"), std::string::npos) << out;
  EXPECT_EQ(out.find("Select  No."), std::string::npos) << out;
  EXPECT_NE(out.find(" 1:  IP:198.18.7.1\t\t\tNo Description\n 2:  IP:127.0.0.1\t\t\tNo Description\n"
                     "Capturing on mon1, which has no IPv4 address: the player's addresses are learned from the "
                     "game's own requests (--local names them)\n\nOnly sniff UDP traffic"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("\nPress hh to show featurelist\n\n Listening on (mon1) /////")) << out;
  EXPECT_FALSE(monitor.WaitForExit(0));
}

TEST_F(AdapterOptionsTest, InterfaceByNameOrNumberNeedsNoPrompt) {
  struct Case {
    std::string choice;
    int number;
    std::string name;
  };
  for (const Case& c : {Case{"mon0", 1, "mon0"}, Case{"lo", 2, "lo"}, Case{"2", 2, "lo"}}) {
    SCOPED_TRACE(c.choice);
    MonitorProcess monitor(Options({"-i", c.choice}));
    ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
    const std::string out = monitor.Output();
    EXPECT_EQ(out.find("Please enter"), std::string::npos) << out;
    EXPECT_NE(out.find("Select  No. " + std::to_string(c.number) + " adapter  by parameter \n"), std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("\n Listening on (" + c.name + ") /////")) << out;
    EXPECT_FALSE(monitor.WaitForExit(0));
  }
}

// The capture library's `any` has no IPv4 address either, and no index of the system's: the once-a-second
// look for a removed adapter must not take it for one gone.
TEST_F(AdapterOptionsTest, AnyIsTakenByNameAndKeptPastTheTicks) {
  MonitorProcess monitor(Options({"-i", "any"}));
  ASSERT_TRUE(monitor.WaitForOutput(" Listening on (Pseudo-device that captures on all interfaces) /////", kWaitMs))
      << monitor.Output() << monitor.Errors();
  EXPECT_NE(monitor.Output().find("Capturing on any, which has no IPv4 address"), std::string::npos) << monitor.Output();
  EXPECT_FALSE(monitor.WaitForExit(2500)) << monitor.Errors();
  EXPECT_EQ(monitor.Errors().find("The capture stopped"), std::string::npos) << monitor.Errors();
}

TEST_F(AdapterOptionsTest, NamesThatCannotBeUsedEndWithStatusTwo) {
  struct Case {
    std::string name;
    std::string says;
  };
  for (const Case& c : {Case{"far0", "No adapter named far0; -D lists the adapters that can be used\n"},
                        Case{"3", "No adapter named 3; -D lists the adapters that can be used\n"},
                        Case{"mon2", "Adapter mon2 cannot carry the game's traffic: its first IPv4 address is "
                                     "link-local (169.254.x.x); -D lists the adapters that can\n"}}) {
    SCOPED_TRACE(c.name);
    MonitorProcess monitor(Options({"--interface", c.name}));
    ASSERT_EQ(monitor.WaitForExit(kWaitMs), 2) << monitor.Output();
    EXPECT_TRUE(monitor.WaitForErrors(c.says, kWaitMs)) << monitor.Errors();
    EXPECT_EQ(monitor.Output().find("Press any key"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantor::test
