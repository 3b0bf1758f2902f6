// The match's steps: each moves the phase only forward where the match goes on, and clears what it must.
#include <gtest/gtest.h>

#include "match/match_progress.h"
#include "match/match_tracker.h"
#include "support/test_tracker.h"
#include "support/session_reset.h"

namespace vantor {
namespace {

class MatchProgressTest : public ::testing::Test {
 protected:
  test::TestTracker tracker_;
  void SetUp() override { test::ResetMatchSession(); }
  void TearDown() override { test::ResetMatchSession(); }
};

MatchState InPhase(MatchPhase phase, bool pairing) {
  MatchState s;
  s.phase = phase;
  s.startedWithPairing = pairing;
  return s;
}

// A later message must never set a match back: a logged match that "arrives" again would lose its log
// line, a confirmed one would let peer-to-peer traffic in.
TEST_F(MatchProgressTest, EachStepLeavesThePhaseWhereTheMatchIs) {
  using enum MatchPhase;
  const struct {
    const char* what;
    MatchPhase from;
    bool pairing;
    void (*step)(MatchState&);
    MatchPhase to;
    bool pairingAfter;
  } cases[] = {
      {"pairing", kNone, false, BeginPairing, kPairing, true},
      {"first message of a peer-to-peer match", kNone, false, MessagesArrive, kUnderWay, false},
      {"server answers the pairing", kPairing, true, MessagesArrive, kUnderWay, true},
      {"message of a logged match", kLogged, false, MessagesArrive, kLogged, false},
      {"message of a confirmed match", kConfirmed, true, MessagesArrive, kConfirmed, true},
      {"peer-to-peer match long enough", kUnderWay, false, LongEnoughToLog, kLogged, false},
      {"long enough once more", kLogged, false, LongEnoughToLog, kLogged, false},
      {"confirmed match numbered far", kConfirmed, false, LongEnoughToLog, kConfirmed, false},
      {"relayed match confirmed", kUnderWay, true, ConfirmRelayedMatch, kConfirmed, true},
      {"silent relayed match cancelled", kUnderWay, true, CancelRelayedMatch, kNone, false},
      {"stale pairing forgotten", kPairing, true, ForgetStaleMatch, kNone, false},
      {"server resumes a forgotten match", kNone, false, ResumeRelayedMatch, kUnderWay, false},
  };
  for (const auto& c : cases) {
    MatchState s = InPhase(c.from, c.pairing);
    c.step(s);
    EXPECT_EQ(s.phase, c.to) << c.what;
    EXPECT_EQ(s.startedWithPairing, c.pairingAfter) << c.what;
  }
}

// Both let the meters count afresh; only the cancellation forgets the server, so that its next message
// is a new match rather than the old one resumed.
TEST_F(MatchProgressTest, CancellingForgetsTheServerForgettingAStaleMatchKeepsIt) {
  const struct {
    const char* what;
    void (*step)(MatchState&);
    uint16_t portAfter;
  } cases[] = {{"cancelled", CancelRelayedMatch, 0}, {"forgotten", ForgetStaleMatch, 30123}};
  for (const auto& c : cases) {
    MatchState s = InPhase(MatchPhase::kUnderWay, true);
    s.opponentPort = 30123;
    s.currentGroup = 9;
    s.windowFirstSequence = 120;
    s.mode = kModeRelayed;
    c.step(s);
    EXPECT_EQ(s.opponentPort, c.portAfter) << c.what;
    EXPECT_EQ(s.currentGroup, 0) << c.what;
    EXPECT_EQ(s.windowFirstSequence, -1) << c.what;
    EXPECT_EQ(s.mode, kModeRelayed) << c.what;
  }
}

// A resumed match is open again: its end is still to be reported. One whose end was reported stays shut
// to a further report until something reopens it.
TEST_F(MatchProgressTest, OnlyResumingReopensAReportedEnd) {
  const struct {
    const char* what;
    void (*step)(MatchState&);
    bool endReportedAfter;
  } cases[] = {{"resumed", ResumeRelayedMatch, false},
               {"message arrives", MessagesArrive, true},
               {"logged", LongEnoughToLog, true},
               {"forgotten", ForgetStaleMatch, true}};
  for (const auto& c : cases) {
    MatchState s = InPhase(MatchPhase::kUnderWay, false);
    MarkEndReported(s);
    c.step(s);
    EXPECT_EQ(s.endReported, c.endReportedAfter) << c.what;
  }
}

// A new match starts from nothing, whatever the last one reached, but the prompt the player is typing at
// and a scan still running belong to no match.
TEST_F(MatchProgressTest, ANewMatchStartsFromNothingButKeepsThePromptAndTheScan) {
  for (const MatchPhase from : {MatchPhase::kPairing, MatchPhase::kUnderWay, MatchPhase::kConfirmed}) {
    MatchState s = InPhase(from, true);
    s.endReported = true;
    s.probeServer = true;
    s.playerTyping = true;
    s.scanRunning = true;
    StartNewMatch(s, kModePeerToPeer, timeval{1'700'000'000, 250'000});
    EXPECT_EQ(s.phase, MatchPhase::kNone);
    EXPECT_EQ(s.lastMatchMessageTime.tv_sec, 1'700'000'000) << "the match starts at the time it is given";
    EXPECT_EQ(s.lastMatchMessageTime.tv_usec, 250'000);
    EXPECT_FALSE(s.startedWithPairing);
    EXPECT_FALSE(s.endReported);
    EXPECT_FALSE(s.probeServer);
    EXPECT_TRUE(s.playerTyping);
    EXPECT_TRUE(s.scanRunning);
    EXPECT_EQ(s.mode, kModePeerToPeer);
  }
}

}  // namespace
}  // namespace vantor
