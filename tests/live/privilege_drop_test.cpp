// The monitor started as root in a test namespace gives up root once the capture is open, and still sees
// the traffic; with nobody to become it says so; a user that does not exist ends it.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "support/frame_injector.h"
#include "support/monitor_process.h"
#include "support/netns.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

constexpr int kWaitMs = 8000;
const std::string kStaysRoot =
    "Running as root: no user to hand over to once the capture is open (start through sudo, or name one with "
    "-Z USER)\n";

// "real effective saved filesystem" ids of a process, from its Uid: or Gid: status line.
std::string IdsOf(pid_t pid, const std::string& line) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string text;
  while (std::getline(status, text))
    if (text.rfind(line + ":", 0) == 0) return text.substr(line.size() + 2);
  return "";
}

class PrivilegeDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTOR_SKIP_UNLESS_ROOT();
    net_.emplace();
    ASSERT_TRUE(net_->ok()) << net_->LastError();
    ASSERT_TRUE(net_->AddStandardLink()) << net_->LastError();
  }

  MonitorOptions Options(std::vector<std::string> args, std::vector<std::string> env) {
    MonitorOptions options;
    options.netns = net_->MonitorNamespace();
    options.workDir = dir_.path();
    options.args = std::move(args);
    options.extraEnv = std::move(env);
    options.keepRoot = false;
    return options;
  }

  // A speed-test request to a server the monitor does not know: it learns it and says so.
  void SendSpeedTestRequest() {
    FrameInjector injector(net_->FarNamespace(), "far0");
    ASSERT_TRUE(injector.ok());
    FrameSpec spec;
    spec.src = kMonitorAddress;
    spec.srcPort = 40002;
    spec.dst = kFarHost;
    spec.dstPort = 5521;
    spec.payload = traffic::SpeedTestMessage(1);
    ASSERT_TRUE(injector.SendUdp(spec));
  }

  std::optional<TestNetwork> net_;
  TempDir dir_;
};

TEST_F(PrivilegeDropTest, BecomesTheSudoUserOrTheNamedOneAndStillCaptures) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  const Case cases[] = {
      {"started through sudo", {}, {"SUDO_UID=65534", "SUDO_GID=65534"}},
      {"-Z nobody", {"-Z", "nobody"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MonitorProcess monitor(Options(c.args, c.env));
    ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
    EXPECT_EQ(IdsOf(monitor.pid(), "Uid"), "65534\t65534\t65534\t65534");
    EXPECT_EQ(IdsOf(monitor.pid(), "Gid"), "65534\t65534\t65534\t65534");
    EXPECT_EQ(IdsOf(monitor.pid(), "CapEff"), "0000000000000000");
    SendSpeedTestRequest();
    EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kWaitMs)) << monitor.Output();
    EXPECT_EQ(monitor.Errors(), "");
  }
}

TEST_F(PrivilegeDropTest, WithNobodyToBecomeItStaysRootAndSaysSoOnce) {
  MonitorProcess monitor(Options({}, {}));
  ASSERT_TRUE(monitor.WaitForOutput("/////", kWaitMs)) << monitor.Output() << monitor.Errors();
  EXPECT_EQ(IdsOf(monitor.pid(), "Uid"), "0\t0\t0\t0");
  SendSpeedTestRequest();
  EXPECT_TRUE(monitor.WaitForOutput("\nFound a new 41 speed server[198.19.0.2]", kWaitMs)) << monitor.Output();
  EXPECT_EQ(monitor.Errors(), kStaysRoot);
}

TEST_F(PrivilegeDropTest, AUserThatDoesNotExistEndsIt) {
  MonitorProcess monitor(Options({"-Z", "no-such-user-for-vantor"}, {}));
  EXPECT_TRUE(monitor.WaitForErrors("Cannot give up root: no user named no-such-user-for-vantor\n", kWaitMs))
      << monitor.Errors();
  EXPECT_TRUE(monitor.WaitForOutput("Press any key to continue . . . ", kWaitMs)) << monitor.Output();
  EXPECT_EQ(monitor.Output().find("Listening on"), std::string::npos) << monitor.Output();
  monitor.SendInput("k");
  EXPECT_EQ(monitor.WaitForExit(kWaitMs), 255);
}

}  // namespace
}  // namespace vantor::test
