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
    // Two adapters the monitor can use (mon0 and loopback) and one it cannot (mon1: IPv6 only).
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
    ASSERT_TRUE(net_->LoopbackUp()) << net_->LastError();
    LinkSpec v6only;
    v6only.monitorEnd = "mon1";
    v6only.farEnd = "far1";
    v6only.monitorAddresses = {"fd00:18::1/64"};
    v6only.farAddresses = {"fd00:18::2/64"};
    ASSERT_TRUE(net_->AddLink(v6only)) << net_->LastError();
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
  const std::string list =
      " 1:  mon0  IP:198.18.7.1\t\t\tNo Description\n"
      " 2:  lo  IP:127.0.0.1\t\t\tNo Description\n";
  MonitorProcess monitor(Options({"-D"}));
  ASSERT_EQ(monitor.WaitForExit(kWaitMs), 0);
  EXPECT_TRUE(monitor.WaitForOutput(list, kWaitMs)) << monitor.Output();
  EXPECT_EQ(monitor.Output(), list);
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

TEST_F(AdapterOptionsTest, NamesThatCannotBeUsedEndWithStatusTwo) {
  struct Case {
    std::string name;
    std::string says;
  };
  for (const Case& c : {Case{"far0", "No adapter named far0; -D lists the adapters that can be used\n"},
                        Case{"3", "No adapter named 3; -D lists the adapters that can be used\n"},
                        Case{"mon1", "Adapter mon1 cannot carry the game's traffic"}}) {
    SCOPED_TRACE(c.name);
    MonitorProcess monitor(Options({"--interface", c.name}));
    ASSERT_EQ(monitor.WaitForExit(kWaitMs), 2) << monitor.Output();
    EXPECT_TRUE(monitor.WaitForErrors(c.says, kWaitMs)) << monitor.Errors();
    EXPECT_EQ(monitor.Output().find("Press any key"), std::string::npos);
  }
}

}  // namespace
}  // namespace vantor::test
