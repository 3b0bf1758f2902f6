// The match's steps from start to end.
#include "match/match_progress.h"


namespace vantor {
namespace {

// The meters start counting afresh and nothing of the match is recognised any more.
void LoseTrackOfMatch(MatchState& s) {
  s.phase = MatchPhase::kNone;
  s.startedWithPairing = false;
  s.currentGroup = 0;
  s.windowFirstSequence = kNoWindowYet;
}

}  // namespace

void StartNewMatch(MatchState& s, int mode, timeval when) {
  // What the player and the capture set up outside any match stays: the local port, the latest
  // announcement (its location and operator stay the match's until the next one), the prompt the player
  // may be typing at.
  MatchState fresh;
  fresh.localPort = s.localPort;
  fresh.announcement = s.announcement;
  fresh.playerTyping = s.playerTyping;
  fresh.windowStartTime = s.windowStartTime;
  fresh.scanRunning = s.scanRunning;
  fresh.mode = mode;
  // The datagram's own time, not the clock's: the capture may hand it over late, and a replay's clock is
  // the frame's time anyway.
  fresh.lastMatchMessageTime = when;
  fresh.tally.Begin(fresh.lastMatchMessageTime);
  s = fresh;
}

void BeginPairing(MatchState& s) {
  s.phase = MatchPhase::kPairing;
  s.startedWithPairing = true;
}

void MessagesArrive(MatchState& s) {
  if (s.phase < MatchPhase::kUnderWay) s.phase = MatchPhase::kUnderWay;
}

void LongEnoughToLog(MatchState& s) {
  if (s.phase < MatchPhase::kLogged) s.phase = MatchPhase::kLogged;
}

void ConfirmRelayedMatch(MatchState& s) { s.phase = MatchPhase::kConfirmed; }

void ResumeRelayedMatch(MatchState& s) {
  s.endReported = false;
  MessagesArrive(s);
}

void MarkEndReported(MatchState& s) { s.endReported = true; }

void CancelRelayedMatch(MatchState& s) {
  LoseTrackOfMatch(s);
  s.opponentPort = 0;
}

void ForgetStaleMatch(MatchState& s) { LoseTrackOfMatch(s); }

void AddLatencyToHistogram(MatchState& state, int ms) {
  const int bucket = ms / kHistogramBucketMs;
  if (bucket >= 0 && bucket < static_cast<int>(kHistogramBuckets)) ++state.latencyHistogram[bucket];
}

}  // namespace vantor
