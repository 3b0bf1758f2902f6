// The relayed-match loss meter: match start, group counting, loss lines and marks, confirmation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "match/match_tracker.h"
#include "match/relay_meter.h"
#include "match_fixture.h"
#include "support/session_state.h"

namespace vantor {
namespace {

using test::AnnouncementTextAt;
using test::CallHandler;
using test::kLocalAddress;
using test::kLocalPort;
using test::kRelayedModeLine;
using test::kRemoteAddress;
using test::RelayedMessage;

constexpr int64_t kT = test::kCaptureSecond;  // capture time of the messages: 22:15:00 UTC
constexpr uint16_t kServerPort = 30111;

void Messages(uint8_t group, int count, uint16_t port = kServerPort) {
  for (int i = 0; i < count; ++i)
    CallHandler(CountRelayMessage, RelayedMessage(group), kT, 0, kRemoteAddress, port, kLocalAddress, kLocalPort);
}

std::string Line(int latency, const char* rate, int lost, int span) {
  char text[200];
  std::snprintf(text, sizeof text, "\n22:15:00 \x1b[;;1m%s\x1b[0m, \x1b[;;1m%3d\x1b[0mms, Lose:\x1b[;;1m%s%%\x1b[0m %d/%d ",
                kRemoteAddress, latency, rate, lost, span);
  return text;
}

class RelayMeterTest : public test::MatchTrackingTest {
 protected:
  // A relayed match counting group 1 from its start, with the given group changes already seen.
  static void CountingMatch(int changes, int latency, float prevLossRate) {
    NewMatch(kModeRelayed);
    SetState(&MatchState::opponentPort, kServerPort);
    SetState(&MatchState::phase, MatchPhase::kUnderWay);
    SetState(&MatchState::currentGroup, 1);
    SetState(&MatchState::groupChanges, changes);
    SetState(&MatchState::currentLatencyMs, latency);
    SetState(&MatchState::lastLossLinePercent, prevLossRate);
  }
};

TEST_F(RelayMeterTest, FirstMessageFromANewServerPortStartsAndAnnouncesTheMatch) {
  SetState(&MatchState::messagesReceived, 17);
  Messages(5, 1);
  EXPECT_EQ(Out(), AnnouncementTextAt(test::kCaptureSecondShown, kRelayedModeLine, kRemoteAddress, kServerPort));
  EXPECT_EQ(Snap().mode, kModeRelayed);
  EXPECT_EQ(Snap().messagesReceived, 0) << "the reset drops the first message's count";
  EXPECT_EQ(Snap().currentGroup, 5);
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().opponentPort, kServerPort);
  EXPECT_EQ(Snap().localPort, kLocalPort);
  EXPECT_EQ(Snap().probePort, kServerPort);
  EXPECT_TRUE((std::strcmp(Snap().opponentAddress.Text().c_str(), kRemoteAddress) == 0));
  EXPECT_TRUE(Snap().probeServer);
}

TEST_F(RelayMeterTest, FirstReportOfTheMatchPrintsALineUnlessTheLossIsHopeless) {
  const struct {
    int counted;  // the group's messages, counted up to and including the next group's first
    std::string out;
    float rate;
  } cases[] = {
      {230, Line(45, "10.2", 26, 256), 10.15625f},
      {13, Line(45, "94.9", 243, 256), 94.921875f},
      {12, "_", -1.0f},  // 95.3125 never prints a line
      {256, Line(45, "0.0", 0, 256), 0.0f},
      {300, Line(45, "0.0", 0, 300), 0.0f},
  };
  for (const auto& c : cases) {
    ClearOut();
    CountingMatch(1, 45, -1.0f);
    Messages(1, c.counted - 1);
    Messages(2, 1);
    EXPECT_EQ(Out(), c.out) << c.counted;
    EXPECT_EQ(Snap().lastLossLinePercent, c.rate) << c.counted;
    EXPECT_EQ(Snap().messagesReceived, 0);
    EXPECT_EQ(Snap().currentGroup, 2);
    EXPECT_EQ(Snap().groupChanges, 2);
  }
}

TEST_F(RelayMeterTest, LaterReportsPrintALineWhenTheRateMovesByThreePointsOrTheMonitorAsks) {
  const struct {
    const char* what;
    int counted;
    bool latencyMoved;
    bool playerTyping;
    std::string out;
    float rateAfter;
  } cases[] = {
      {"moved 3.125", 222, 0, 0, Line(45, "13.3", 34, 256), 13.28125f},
      {"moved 2.734375", 223, 0, 0, "_", 10.15625f},
      {"not moved, fluctuation", 230, 1, 0, Line(45, "10.2", 26, 256), 10.15625f},
      {"moved, prompt open", 222, 0, 1, Line(45, "13.3", 34, 256), 13.28125f},
      {"not moved, prompt open", 223, 0, 1, "", 10.15625f},
  };
  for (const auto& c : cases) {
    ClearOut();
    CountingMatch(5, 45, 10.15625f);
    SetState(&MatchState::latencyMoved, c.latencyMoved);
    SetState(&MatchState::playerTyping, c.playerTyping);
    Messages(1, c.counted - 1);
    Messages(2, 1);
    EXPECT_EQ(Out(), c.out) << c.what;
    EXPECT_EQ(Snap().lastLossLinePercent, c.rateAfter) << c.what;
    EXPECT_FALSE(Snap().latencyMoved) << c.what;
  }
}

TEST_F(RelayMeterTest, NoReportUntilALatencyIsKnownAndTwoGroupsHaveChanged) {
  const struct {
    int latency;
    int changesBefore;
    int changesAfter;
    bool reports;
  } cases[] = {
      {-1, 5, 8, false},  // every message of the new group counts as a change
      {0, 5, 8, false},
      {45, 0, 2, true},   // the first change waits, the next message of the new group reports
  };
  for (const auto& c : cases) {
    ClearOut();
    CountingMatch(c.changesBefore, c.latency, -1.0f);
    Messages(1, 10);
    Messages(2, 3);
    EXPECT_EQ(Snap().groupChanges, c.changesAfter) << c.latency;
    if (c.reports) {
      EXPECT_EQ(Out(), "_") << "12 counted: too lossy for a line";
      EXPECT_EQ(Snap().currentGroup, 2);
      EXPECT_EQ(Snap().messagesReceived, 1);
    } else {
      EXPECT_EQ(Out(), "") << c.latency;
      EXPECT_EQ(Snap().currentGroup, 1) << c.latency;
      EXPECT_EQ(Snap().messagesReceived, 13) << c.latency;
    }
  }
}

TEST_F(RelayMeterTest, ReplayOfACaptureReportsWithoutALatency) {
  // No probe measures the server in a recording, so the meter does not wait for one.
  ChangeSetting(&TrackerSettings::replaying, true);
  CountingMatch(5, -1, -1.0f);
  Messages(1, 229);
  Messages(2, 1);
  ChangeSetting(&TrackerSettings::replaying, false);
  EXPECT_EQ(Out(), Line(-1, "10.2", 26, 256));
  EXPECT_EQ(Snap().groupChanges, 6);
  EXPECT_EQ(Snap().currentGroup, 2);
}

TEST_F(RelayMeterTest, MoreThan24GroupChangesConfirmTheMatchOnce) {
  CountingMatch(23, 45, 0.0f);
  Messages(1, 256);
  Messages(2, 1);
  EXPECT_EQ(Snap().groupChanges, 24);
  EXPECT_FALSE(QualifiesForLog(Snap()));
  EXPECT_FALSE(RelayedMatchConfirmed(Snap()));

  Messages(2, 255);
  Messages(3, 1);
  EXPECT_EQ(Snap().groupChanges, 25);
  EXPECT_TRUE(QualifiesForLog(Snap()));
  EXPECT_TRUE(RelayedMatchConfirmed(Snap()));

  // Once logged, later reports leave the confirmation alone, even when something cleared it.
  SetState(&MatchState::phase, MatchPhase::kLogged);
  Messages(3, 255);
  Messages(4, 1);
  EXPECT_EQ(Snap().groupChanges, 26);
  EXPECT_TRUE(QualifiesForLog(Snap()));
  EXPECT_FALSE(RelayedMatchConfirmed(Snap()));
}

TEST_F(RelayMeterTest, AnotherPortOfTheSameServerStartsANewMatch) {
  CountingMatch(10, 45, 5.0f);
  Messages(1, 20);
  ClearOut();
  Messages(7, 1, kServerPort + 1);
  EXPECT_EQ(Out(), AnnouncementTextAt(test::kCaptureSecondShown, kRelayedModeLine, kRemoteAddress, kServerPort + 1));
  EXPECT_EQ(Snap().opponentPort, kServerPort + 1);
  EXPECT_EQ(Snap().groupChanges, 0);
  EXPECT_EQ(Snap().messagesReceived, 0);
  EXPECT_EQ(Snap().currentGroup, 7);
  EXPECT_EQ(Snap().lastLossLinePercent, -1.0f);
}

TEST_F(RelayMeterTest, MessagesResumingOnTheSamePortContinueTheMatchQuietly) {
  // As the supervisor leaves a match after a long silence: groups and start flag cleared, port kept.
  CountingMatch(7, 45, 5.0f);
  SetState(&MatchState::phase, MatchPhase::kNone);
  SetState(&MatchState::currentGroup, 0);
  SetState(&MatchState::messagesReceived, 50);
  Messages(9, 1);
  EXPECT_EQ(Out(), "debug0625");
  EXPECT_EQ(Snap().messagesReceived, 51);
  EXPECT_EQ(Snap().groupChanges, 7);
  EXPECT_EQ(Snap().currentGroup, 9);
  EXPECT_TRUE(MessagesFlowing(Snap()));
  EXPECT_EQ(Snap().lastLossLinePercent, 5.0f);
  EXPECT_EQ(Snap().probePort, kServerPort);
}

TEST_F(RelayMeterTest, MessageTooShortForItsGroupIsIgnored) {
  CountingMatch(5, 45, -1.0f);
  CallHandler(CountRelayMessage, RelayedMessage(2, 9), kT, 0, kRemoteAddress, kServerPort);
  EXPECT_EQ(Snap().messagesReceived, 0);
  EXPECT_EQ(Snap().groupChanges, 5);
  EXPECT_EQ(Out(), "");
}

}  // namespace
}  // namespace vantor
