// The port scan inside a network namespace of the test's own, whose loopback holds only the test's
// listeners: counts are exact whatever else runs on the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "console/colors.h"
#include "probe/loopback_listener.h"
#include "match/match_tracker.h"
#include "probe/private_network.h"
#include "match/server_scan.h"
#include "probe/port_scan.h"
#include "support/test_tracker.h"
#include "support/captured_output.h"
#include "support/session_reset.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::LoopbackPort;

class PortScan : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override {
    test::ResetMatchSession();
    if (!network_.Ready()) GTEST_SKIP() << "no private network namespace: " << network_.Problem();
  }
  void TearDown() override { test::ResetMatchSession(); }

  // Listeners on the namespace's 127.0.0.1.
  void ListenOn(std::initializer_list<uint16_t> ports) {
    network_.Run([&] {
      for (uint16_t port : ports) listeners_.push_back(std::make_unique<LoopbackPort>("127.0.0.1", port));
    });
  }

  // Runs the manual scan of the match's server inside the namespace, on a thread beside this one, which
  // owns the tracker; afterTake runs after each round of the scan's messages.
  template <class AfterTake>
  void ScanInside(const std::stop_token& stop, AfterTake&& afterTake) {
    const std::string address = Snap().opponentAddress.Text().c_str();
    test::RunBesideOwner(
        *tracker_, [&] { network_.Run([&] { ScanMatchServer(*tracker_, address.c_str(), stop); }); }, afterTake);
  }
  void ScanInside(const std::stop_token& stop = {}) { ScanInside(stop, [] {}); }

  test::PrivateNetwork network_;
  std::vector<std::unique_ptr<LoopbackPort>> listeners_;
  test::CapturedOutput output_;
};

TEST_F(PortScan, CountsEachOpenPortOfTheRangeOnceAndKeepsTheHighest) {
  // Batch edges, the last port, and neighbours just outside the range that must not be counted.
  ListenOn({29999, 30000, 30599, 30600, 31700, 32999, 33000});
  SetState(&MatchState::opponentAddress, "127.0.0.1");
  SetState(&MatchState::currentLatencyMs, 40);

  bool sawScanInProgress = false;
  ScanInside({}, [&] { sawScanInProgress = sawScanInProgress || Snap().scanRunning; });

  EXPECT_EQ(output_.Out(), std::string("\n\tServer 127.0.0.1 is holding ") + console::kYellowOnBlack + "5 matches" +
                               console::kReset);
  EXPECT_EQ(output_.Err(), "");
  EXPECT_EQ(Snap().matchesOnServer, 5);
  EXPECT_EQ(Snap().probePort, 32999);
  EXPECT_TRUE(Snap().scanFinished);
  EXPECT_EQ(Snap().currentLatencyMs, 40);
  EXPECT_TRUE(sawScanInProgress);
  EXPECT_FALSE(Snap().scanRunning);
}

// The monitor's end stops a scan between its batches: nothing it saw counts, and it ends unfinished.
TEST_F(PortScan, AStopRequestEndsTheScanUnfinished) {
  ListenOn({30000, 31700});
  SetState(&MatchState::opponentAddress, "127.0.0.1");
  SetState(&MatchState::currentLatencyMs, 40);
  std::stop_source stop;
  stop.request_stop();

  ScanInside(stop.get_token());

  EXPECT_EQ(output_.Out(), "");
  EXPECT_FALSE(Snap().scanFinished);
  EXPECT_FALSE(Snap().scanRunning);
  EXPECT_EQ(Snap().matchesOnServer, 0);
  EXPECT_EQ(Snap().currentLatencyMs, 40);
}

TEST_F(PortScan, ServerWithNoOpenPortForgetsTheLatency) {
  // Refusing ports (bound, not listening), a port that never answers and a listener outside the
  // range: nothing to count.
  network_.Run([&] {
    listeners_.push_back(std::make_unique<LoopbackPort>("127.0.0.1", 30500, LoopbackPort::kRefuses));
    listeners_.push_back(std::make_unique<LoopbackPort>("127.0.0.1", 31000, LoopbackPort::kSilent));
    listeners_.push_back(std::make_unique<LoopbackPort>("127.0.0.1", 29000));
  });
  SetState(&MatchState::opponentAddress, "127.0.0.1");
  SetState(&MatchState::currentLatencyMs, 40);
  SetState(&MatchState::probePort, 31234);
  const int descriptorsBefore = test::LowestFreeDescriptor();

  ScanInside();

  EXPECT_EQ(output_.Out(), "\nScanPort found no open port on  127.0.0.1");
  EXPECT_EQ(output_.Err(), "");
  EXPECT_EQ(Snap().currentLatencyMs, -1);
  EXPECT_EQ(Snap().matchesOnServer, 0);
  EXPECT_EQ(Snap().probePort, 31234);
  EXPECT_TRUE(Snap().scanFinished);
  EXPECT_FALSE(Snap().scanRunning);
  EXPECT_EQ(test::LowestFreeDescriptor(), descriptorsBefore) << "the scan left sockets open";
}

TEST_F(PortScan, SocketShortageEndsTheScanQuietlyWithItsSocketsClosed) {
  ListenOn({30004});
  SetState(&MatchState::opponentAddress, "127.0.0.1");
  const int descriptorsBefore = test::LowestFreeDescriptor();
  {
    test::DescriptorLimit tenLeft(10);
    ScanInside();
  }
  EXPECT_EQ(output_.Err(), "Failed to create 30010's INET socket, error 24\n");
  EXPECT_EQ(output_.Out(), "");
  EXPECT_FALSE(Snap().scanFinished);
  EXPECT_EQ(Snap().matchesOnServer, 0);
  EXPECT_EQ(Snap().probePort, 30000) << "the batch was cut before its ports were checked";
  EXPECT_FALSE(Snap().scanRunning);
  EXPECT_EQ(test::LowestFreeDescriptor(), descriptorsBefore) << "the cut batch left sockets open";
}

// Texts that are never scanned: no connection is attempted, so no namespace is needed.
struct UnscannedCase {
  const char* name;
  const char* address;
  const char* err;
};

void PrintTo(const UnscannedCase& c, std::ostream* os) { *os << '"' << c.address << '"'; }

class UnscannedAddress : public ::testing::TestWithParam<UnscannedCase> {
 protected:
  test::TestTracker tracker_;
  void SetUp() override { test::ResetMatchSession(); }
  void TearDown() override { test::ResetMatchSession(); }
};

TEST_P(UnscannedAddress, EndsAtOnceWithoutFinishing) {
  const UnscannedCase& c = GetParam();
  test::CapturedOutput output;
  SetState(&MatchState::opponentAddress, c.address);
  SetState(&MatchState::currentLatencyMs, 40);
  test::RunBesideOwner(*tracker_, [&] { ScanMatchServer(*tracker_, c.address, {}); });
  EXPECT_EQ(output.Out(), "");
  EXPECT_EQ(output.Err(), c.err);
  EXPECT_FALSE(Snap().scanRunning);
  EXPECT_FALSE(Snap().scanFinished);
  EXPECT_EQ(Snap().probePort, 30000);
  EXPECT_EQ(Snap().currentLatencyMs, 40);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnscannedAddress,
    ::testing::Values(UnscannedCase{"IPv6", "fd00:198:19:0:0:0:0:2", ""},
                      // Only the length tells the families apart: a short IPv6 text is looked up and fails.
                      UnscannedCase{"ShortIPv6", "::1", "tcpping: unknown host ::1 (error -9)\n"},
                      UnscannedCase{"Unresolvable", "198.19.0.300",
                                    "tcpping: unknown host 198.19.0.300 (error -2)\n"},
                      UnscannedCase{"HostName", "localhost", "tcpping: unknown host localhost (error -2)\n"},
                      UnscannedCase{"Empty", "", "tcpping: unknown host  (error -2)\n"}),
    [](const ::testing::TestParamInfo<UnscannedCase>& unscanned) { return std::string(unscanned.param.name); });

}  // namespace
}  // namespace vantor
