// How each match comes to its end record: its summary worked out by hand, and why it was not logged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "match/classifier.h"
#include "match/log_workdir.h"
#include "match/match_fixture.h"
#include "match/match_tracker.h"
#include "match/supervisor.h"
#include "support/record_collector.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::FromLocal;
using test::FromRemote;
using test::GameMessage;
using test::kClockSeconds;
using test::kRemoteAddress;
using test::PeerMessage;

constexpr int64_t kT = kClockSeconds + 100;

timeval At(int64_t seconds, int64_t micros = 0) {
  return timeval{static_cast<decltype(timeval::tv_sec)>(seconds), static_cast<decltype(timeval::tv_usec)>(micros)};
}

class MatchEndTest : public test::MatchTrackingTest {
 protected:
  void SetUp() override {
    MatchTrackingTest::SetUp();
    ends_.Install();
  }

  // A peer-to-peer match start: the player's request at .100000 of second s, the opponent's start
  // response latencyMs later.
  static void PeerStart(int64_t s, uint32_t index, int latencyMs) {
    FromLocal(GameMessage(kMsgRequestReplace, index), s, 100'000);
    FromRemote(GameMessage(kMsgPeerStart, index), s, 100'000 + latencyMs * 1000);
  }
  // One latency sample of a peer-to-peer match, taken the same way.
  static void PeerSample(int64_t s, uint32_t index, int latencyMs) {
    FromLocal(GameMessage(kMsgRequestReplace, index), s, 100'000);
    FromRemote(GameMessage(kMsgLatencyResponse, index), s, 100'000 + latencyMs * 1000);
  }
  // A relayed match paired with the server and confirmed by its first message.
  static void RelayedStart(int64_t s) {
    FromLocal(GameMessage(kMsgPairing), s, 0);
    FromRemote(test::RelayedMessage(5), s + 1, 0);
  }

  test::MatchEndCollector ends_;
};

// Latencies 40 (the start), 50, 30 and 60 ms; one window of sequence numbers 0 to 10 with 3 and 7 missing.
// The opponent's first match message starts the window and leaves the match to be picked up again by the
// next latency sample, as it always has.
TEST_F(MatchEndTest, ThePeerMatchSummaryIsWhatTheSamplesAndWindowsAddUpTo) {
  PeerStart(kT, 1, 40);
  FromRemote(PeerMessage(0), kT, 500'000);
  PeerSample(kT + 1, 2, 50);
  PeerSample(kT + 2, 3, 30);
  PeerSample(kT + 3, 4, 60);
  for (uint32_t sequence : {1u, 2u, 4u, 5u, 6u, 8u, 9u}) FromRemote(PeerMessage(sequence), kT + 3, 500'000);
  FromRemote(PeerMessage(10), kT + 4, 600'000);  // 4.1 s into the window: its report
  ASSERT_NE(Out().find("Lose:"), std::string::npos) << Out();
  EXPECT_TRUE(ends_.Ends().empty());

  // Far from 3,000 messages, so never logged: the session forgets it once it has been silent for 15 s.
  SupervisorTick(At(kT + 4 + 16));
  const std::vector<MatchEnded> ends = ends_.Ends();
  ASSERT_EQ(ends.size(), 1u);
  const MatchEnded& end = ends[0];
  EXPECT_FALSE(end.logged);
  EXPECT_EQ(end.reason, UnloggedReason::kNeverReachedLoggingPoint);
  EXPECT_EQ(end.mode, kModePeerToPeer);
  EXPECT_STREQ(end.opponent, kRemoteAddress);
  EXPECT_EQ(end.when.tv_sec, kT + 4);
  EXPECT_EQ(end.when.tv_usec, 600'000);

  const MatchSummary& summary = end.summary;
  EXPECT_DOUBLE_EQ(summary.durationSeconds, 4.46);  // from the start response at .140000 to the last message
  EXPECT_EQ(summary.samples, 4);
  EXPECT_EQ(summary.minMs, 30);
  EXPECT_DOUBLE_EQ(summary.meanMs, 45.0);
  EXPECT_DOUBLE_EQ(summary.medianMs, 45.0);  // (40 + 50) / 2
  EXPECT_EQ(summary.p95Ms, 60);              // the 4th of 4
  EXPECT_EQ(summary.maxMs, 60);
  EXPECT_DOUBLE_EQ(summary.jitterMs, 20.0);  // (10 + 20 + 30) / 3
  EXPECT_EQ(summary.lost, 2);
  EXPECT_EQ(summary.expected, 11);
  EXPECT_NEAR(summary.lossPercent, 200.0 / 11.0, 1e-9);
  EXPECT_EQ(summary.failedProbes, 0);

  // Reported once: later ticks find nothing more to end.
  SupervisorTick(At(kT + 4 + 30));
  EXPECT_EQ(ends_.Ends().size(), 1u);
}

TEST_F(MatchEndTest, ARelayedMatchSilentBeforeItsConfirmationIsCancelled) {
  RelayedStart(kT);
  SupervisorTick(At(kT + 1 + 6));
  const std::vector<MatchEnded> ends = ends_.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_FALSE(ends[0].logged);
  EXPECT_EQ(ends[0].reason, UnloggedReason::kCancelledBeforeConfirmation);
  EXPECT_EQ(ends[0].mode, kModeRelayed);
  EXPECT_NE(Out().find("Match is canceled or changed to TCP"), std::string::npos);
  // The stale reset that follows does not end it again.
  SupervisorTick(At(kT + 1 + 20));
  EXPECT_EQ(ends_.Ends().size(), 1u);
}

TEST_F(MatchEndTest, AMatchGivesWayToTheNextOneWithoutALogLine) {
  PeerStart(kT, 1, 40);
  // The player pairs with a relay server on another port: a new match.
  test::Send(GameMessage(kMsgPairing), kT + 2, 0, test::kLocalAddress, test::kLocalPort, "198.19.0.9", 30123);
  const std::vector<MatchEnded> ends = ends_.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].reason, UnloggedReason::kReplacedByNewMatch);
  EXPECT_EQ(ends[0].mode, kModePeerToPeer);
  EXPECT_STREQ(ends[0].opponent, kRemoteAddress);
  EXPECT_EQ(ends[0].summary.samples, 1);
  EXPECT_STREQ(Snap().opponentAddress.Text().c_str(), "198.19.0.9");
}

TEST_F(MatchEndTest, AMatchOpenWhenTheCaptureEndsIsEndedByIt) {
  const struct {
    MonitorEnd why;
    UnloggedReason reason;
    bool monitorStopped;
  } cases[] = {
      {MonitorEnd::kCaptureStopped, UnloggedReason::kCaptureEnded, false},
      {MonitorEnd::kStopped, UnloggedReason::kMonitorStopped, true},
  };
  // One match after the other, ten seconds apart.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const int64_t start = kT + 10 * static_cast<int64_t>(i);
    PeerStart(start, static_cast<uint32_t>(i + 1), 40);
    EndMatchInProgress(At(start + 2), c.why);
    const std::vector<MatchEnded> ends = ends_.Ends();
    ASSERT_EQ(ends.size(), i + 1);
    EXPECT_EQ(ends[i].reason, c.reason);
    EXPECT_EQ(ends[i].monitorStopped, c.monitorStopped);
    EXPECT_FALSE(ends[i].logged);
    // Nothing is left to end.
    EndMatchInProgress(At(start + 3), c.why);
    EXPECT_EQ(ends_.Ends().size(), i + 1);
  }
}

TEST_F(MatchEndTest, ALoggedMatchEndedByAStopSaysSo) {
  test::TempWorkingDirectory dir;
  RelayedStart(kT);
  SetState(&MatchState::phase, MatchPhase::kConfirmed);
  EndMatchInProgress(At(kT + 2), MonitorEnd::kStopped);
  const std::vector<MatchEnded> ends = ends_.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].logged);
  EXPECT_TRUE(ends[0].monitorStopped);
  EXPECT_EQ(ends[0].reason, UnloggedReason::kNone);
}

TEST_F(MatchEndTest, ALoggedMatchEndsOnceWithItsLogLine) {
  test::TempWorkingDirectory dir;
  RelayedStart(kT);
  // Confirmed and logged as far as the session knows.
  SetState(&MatchState::phase, MatchPhase::kConfirmed);
  SupervisorTick(At(kT + 1 + 6));
  const std::vector<MatchEnded> ends = ends_.Ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_TRUE(ends[0].logged);
  EXPECT_EQ(ends[0].reason, UnloggedReason::kNone);
  EXPECT_EQ(ends[0].when.tv_sec, kT + 7);
  EXPECT_NE(Out().find("Match ends"), std::string::npos);
  EXPECT_TRUE(test::ReadWholeFile("matchlog.csv").find("forwarded by server") != std::string::npos);
  // The session starts afresh: the next tick ends nothing.
  SupervisorTick(At(kT + 1 + 30));
  EXPECT_EQ(ends_.Ends().size(), 1u);
}

}  // namespace
}  // namespace vantor
