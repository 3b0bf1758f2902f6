// The server monitor: its arithmetic, single passes on the fake clock against loopback ports, one live
// run of the loop, and the histogram line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "console/colors.h"
#include "console/console_helpers.h"
#include "probe/loopback_listener.h"
#include "match/match_tracker.h"
#include "probe/latency_window.h"
#include "match/server_monitor.h"
#include "support/test_tracker.h"
#include "support/captured_output.h"
#include "support/fake_clock.h"
#include "support/session_reset.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::LoopbackPort;

std::string FirstLatencyLine(int latency, int bars) {
  char line[160];
  std::snprintf(line, sizeof line, "\n\tLatency to the server: %s%-3dms%s, Antenna estimated: %d bar",
                console::kYellowOnBlack, latency, console::kReset, bars);
  return line;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(AntennaBars, FollowTheFirstLatencyAtEachLimit) {
  const struct {
    int latency;
    int bars;
  } table[] = {{1, 5}, {29, 5}, {30, 4}, {59, 4}, {60, 3}, {99, 3}, {100, 2}, {129, 2}, {130, 1}, {899, 1}};
  for (const auto& row : table) EXPECT_EQ(AntennaBars(row.latency), row.bars) << row.latency << " ms";
}

TEST(ProbePacing, NineHundredIsTheFirstFailureAndTheRestOfTheSecondIsSlept) {
  EXPECT_FALSE(IsFailedProbe(899));
  EXPECT_TRUE(IsFailedProbe(900));
  EXPECT_TRUE(IsFailedProbe(1000));
  EXPECT_EQ(RestOfSecondMs(899), 101);
  EXPECT_EQ(RestOfSecondMs(1), 999);
  EXPECT_EQ(RestOfSecondMs(950), 100);
  EXPECT_EQ(RestOfSecondMs(-5), 1000);
}

TEST(LatencyWindow, AverageIsTruncated) {
  EXPECT_EQ(WindowAverage(40 * 5 + 46, 6), 41);
  EXPECT_EQ(WindowAverage(899 * 6, 6), 899);
  EXPECT_EQ(WindowAverage(5, 6), 0);
}

TEST(LatencyWindow, MarkedMovesNeedFifteenPerCentAndEitherAHighLatencyOrTenMs) {
  const struct {
    int previous;
    int average;
    bool moved;
  } table[] = {
      {100, 116, true},  // 16 per cent from a high latency
      {100, 115, false}, // exactly 15 per cent
      {100, 84, true},   // downwards as well
      {60, 70, false},   // 16.7 per cent, but only 10 ms
      {60, 71, true},
      {80, 92, false},   // exactly 15 per cent
      {80, 93, true},
      {40, 41, false},
      {-1, 9, false},    // none known: the change counts as average + 1
      {-1, 10, true},
  };
  for (const auto& row : table)
    EXPECT_EQ(LatencyMovedMarkedly(row.previous, row.average), row.moved) << row.previous << " -> " << row.average;
}

class ServerMonitor : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  // One pass of the monitor on a thread beside this one, which owns the tracker and takes its results.
  void ProbeServerOnce() {
    test::RunBesideOwner(*tracker_, [this] { vantor::ProbeServerOnce(*tracker_); });
  }
  void SetUp() override {
    test::ResetMatchSession();
    SetState(&MatchState::opponentAddress, "127.0.0.1");
    SetState(&MatchState::opponentPort, refusing_.Port());
    SetState(&MatchState::probePort, server_.Port());
    SetState(&MatchState::phase, MatchPhase::kUnderWay);
    SetState(&MatchState::probeServer, true);
    SetState(&MatchState::sentToServer, true);
  }
  void TearDown() override { test::ResetMatchSession(); }

  LoopbackPort server_{"127.0.0.1", 0};
  LoopbackPort refusing_{"127.0.0.1", 0, LoopbackPort::kRefuses};
  test::CapturedOutput output_;
};

TEST_F(ServerMonitor, WaitsWithoutProbingUntilARelayedMatchIsAnnounced) {
  test::FakeClock clock;
  const struct {
    MatchPhase phase;
    bool probeServer;
    bool sentToServer;
  } closed[] = {{MatchPhase::kNone, true, true},
                {MatchPhase::kUnderWay, false, true},
                {MatchPhase::kPairing, false, true},
                // announced by a datagram this machine never answered: anyone could have forged it
                {MatchPhase::kUnderWay, true, false}};
  for (const auto& gate : closed) {
    SetState(&MatchState::phase, gate.phase);
    SetState(&MatchState::probeServer, gate.probeServer);
    SetState(&MatchState::sentToServer, gate.sentToServer);
    const int64_t sleptBefore = clock.SleptMs();
    ProbeServerOnce();
    EXPECT_EQ(clock.SleptMs() - sleptBefore, 1000);
  }
  EXPECT_EQ(output_.Out(), "");
  EXPECT_EQ(Snap().currentLatencyMs, -1);
  EXPECT_EQ(Snap().probesInWindow, 0);
}

TEST_F(ServerMonitor, FirstLatencyIsAnnouncedOnceThenSixProbesCloseAWindow) {
  SetState(&MatchState::phase, MatchPhase::kPairing);  // a pairing in progress opens the gate as well
  test::FakeClock clock;
  ProbeServerOnce();
  const int first = Snap().currentLatencyMs;
  ASSERT_GE(first, 1);
  ASSERT_LT(first, 900);
  EXPECT_EQ(output_.Out(), FirstLatencyLine(first, AntennaBars(first)) + LatencyDot(first));
  EXPECT_EQ(Snap().antennaBars, AntennaBars(first));
  EXPECT_EQ(Snap().probesInWindow, 1);
  EXPECT_EQ(Snap().probeSumMs, first);
  EXPECT_EQ(clock.SleptMs(), 1000 - first) << "probe and pause make one second";

  for (int probe = 2; probe <= 5; ++probe) ProbeServerOnce();
  EXPECT_EQ(Snap().probesInWindow, 5);
  EXPECT_EQ(Snap().probePort, server_.Port());
  const int sumOfFive = Snap().probeSumMs;

  output_.Clear();
  ProbeServerOnce();
  const std::string sixth = output_.Out();
  ASSERT_EQ(sixth.size(), std::string(LatencyDot(1)).size()) << "only a dot: " << sixth;
  EXPECT_EQ(Occurrences(sixth, "Latency to the server"), 0u);
  EXPECT_EQ(Snap().probesInWindow, 0);
  EXPECT_EQ(Snap().probeSumMs, 0);
  const int average = Snap().currentLatencyMs;
  EXPECT_GE(average, sumOfFive / 6);
  EXPECT_EQ(Snap().latencyHistogram[average / 50], 1);
  EXPECT_EQ(Snap().latencyMoved, LatencyMovedMarkedly(first, average));
  EXPECT_EQ(Snap().probePort, refusing_.Port()) << "after a window the server's own port is probed";
}

TEST_F(ServerMonitor, WindowThatMovedMarkedlyRaisesTheFluctuationFlag) {
  test::FakeClock clock;
  SetState(&MatchState::currentLatencyMs, 100);
  SetState(&MatchState::probesInWindow, 5);
  SetState(&MatchState::probeSumMs, 5 * 200);  // the sixth loopback probe keeps the average far above 115
  ProbeServerOnce();
  const int average = Snap().currentLatencyMs;
  EXPECT_GE(average, 1000 / 6);
  EXPECT_LT(average, 200);
  EXPECT_EQ(Snap().latencyHistogram[3], 1);
  EXPECT_TRUE(Snap().latencyMoved);
  EXPECT_EQ(Occurrences(output_.Out(), "Latency to the server"), 0u) << "a latency was known already";
}

TEST_F(ServerMonitor, FailedProbeIsShownOnlyOnceTheScanHasFinished) {
  test::FakeClock clock;
  LoopbackPort otherRefusing("127.0.0.1", 0, LoopbackPort::kRefuses);
  SetState(&MatchState::probePort, otherRefusing.Port());  // refuses, and is not the server's own port

  ProbeServerOnce();
  EXPECT_EQ(output_.Out(), "") << "the scan may still move the port";
  EXPECT_EQ(Snap().probePort, otherRefusing.Port());
  EXPECT_GE(clock.SleptMs(), 900) << "a failed probe takes its second";

  SetState(&MatchState::scanFinished, true);
  ProbeServerOnce();
  EXPECT_EQ(output_.Out(), console::kFailedProbeMark);
  EXPECT_EQ(Snap().probePort, refusing_.Port());
  EXPECT_EQ(Snap().probesInWindow, 0);
  EXPECT_EQ(Snap().currentLatencyMs, -1);
  EXPECT_EQ(Snap().latencyHistogram[0], 0);
}

TEST_F(ServerMonitor, WithoutScanTheServersOwnPortIsProbed) {
  test::FakeClock clock;
  ChangeSetting(&TrackerSettings::scanServers, false);
  SetState(&MatchState::opponentPort, server_.Port());
  SetState(&MatchState::probePort, refusing_.Port());
  ProbeServerOnce();
  EXPECT_EQ(tracker_->View().probePort, server_.Port());
  EXPECT_EQ(Snap().probesInWindow, 1);
  EXPECT_EQ(Occurrences(output_.Out(), "Latency to the server"), 1u);
}

// The real loop on the real clock: the first pause, then probes about one a second.
TEST_F(ServerMonitor, LiveRunAnnouncesTheLatencyAndDrawsADotPerProbe) {
  MatchTracker& tracker = *tracker_;
  std::jthread monitor([&tracker](std::stop_token stop) { RunServerMonitor(tracker, stop); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  test::TakeMessagesUntil(
      tracker, [&] { return Snap().probesInWindow >= 3 || std::chrono::steady_clock::now() >= deadline; });
  monitor.request_stop();
  monitor.join();
  tracker.TakeMessages();

  const std::string out = output_.Out();
  const int first = Snap().currentLatencyMs;
  ASSERT_GE(first, 1) << out;
  EXPECT_EQ(out.rfind(FirstLatencyLine(first, AntennaBars(first)) + LatencyDot(first), 0), 0u) << out;
  EXPECT_EQ(Occurrences(out, "Latency to the server"), 1u);
  EXPECT_GE(Occurrences(out, "."), 3u);
  EXPECT_EQ(output_.Err(), "");
}

}  // namespace
}  // namespace vantor
