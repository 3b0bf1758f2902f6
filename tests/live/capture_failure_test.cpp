// An adapter removed under a listening monitor: the reason on standard error, the match kept, status 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "live/live_match.h"
#include "match/classifier.h"
#include "traffic/game_traffic.h"

namespace vantor::test {
namespace {

const std::string kPeerMatch = "\tThis is a \x1b[47;31;1mpeer-peer match\x1b[0m";
// Well below the supervisor's five seconds of silence: the match can only have ended through the failure.
constexpr int kExitMs = 4000;


class CaptureFailureTest : public LiveMatchTest {
 protected:
  // Standard error holds the failure here; each test checks it whole.
  void TearDown() override {}

  // Sends the match, waits for `shown`, removes the adapter; the monitor's exit status.
  std::optional<int> RemoveAdapterAfter(const traffic::Road& match, const std::string& shown) {
    MonitorProcess& monitor = StartMonitor(/*scan=*/false);
    EXPECT_TRUE(far_->SendRoad(match));
    EXPECT_TRUE(monitor.WaitForOutput(shown, 5000)) << monitor.Output();
    EXPECT_TRUE(net_->Ip(net_->MonitorNamespace(), {"link", "del", "mon0"})) << net_->LastError();
    return monitor.WaitForExit(kExitMs);
  }

  // One line that says the capture stopped, with the capture library's reason.
  void ExpectReasonOnly() {
    const std::string err = monitor_->Errors();
    const std::string head = "\nThe capture stopped: ";
    ASSERT_EQ(err.rfind(head, 0), 0u) << err;
    EXPECT_GT(err.size(), head.size() + 1) << "no reason given: " << err;
    EXPECT_EQ(err.find('\n', head.size()), err.size() - 1) << err;
  }
};

TEST_F(CaptureFailureTest, QualifiedMatchIsLoggedAndTheMonitorEndsWithStatusOne) {
  const std::optional<int> status = RemoveAdapterAfter(PeerMatchUpTo(2999), "ms, Lose:");
  ASSERT_TRUE(status) << "the monitor went on after its adapter was removed";
  EXPECT_EQ(*status, 1);
  ExpectReasonOnly();
  const std::string out = monitor_->Output();
  const size_t report = out.find("ms, Lose:");
  ASSERT_NE(report, std::string::npos);
  EXPECT_NE(out.find("\tMatch ends\n", report), std::string::npos) << out.substr(report);
  const std::vector<std::string> logged = LoggedMatch();
  ASSERT_EQ(logged.size(), 14u);
  EXPECT_EQ(logged[1], "peer-peer match");
  EXPECT_EQ(logged[5], kFarHost);
}

TEST_F(CaptureFailureTest, MatchTooShortForTheLogLeavesNoLine) {
  const std::optional<int> status = RemoveAdapterAfter(PeerMatchUpTo(100), kPeerMatch);
  ASSERT_TRUE(status) << "the monitor went on after its adapter was removed";
  EXPECT_EQ(*status, 1);
  ExpectReasonOnly();
  EXPECT_EQ(monitor_->Output().find("\tMatch ends\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

}  // namespace
}  // namespace vantor::test
