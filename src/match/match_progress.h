// The match's steps from start to end: each step sets and clears everything it touches, in one place.
#pragma once

#include "match/match_state.h"

namespace vantor {

// A match has begun: a relayed pairing, or match messages.
inline bool MatchBegun(const MatchState& s) { return s.phase != MatchPhase::kNone; }
// Match messages are flowing: the meters count them and a silence ends the match.
inline bool MessagesFlowing(const MatchState& s) { return s.phase >= MatchPhase::kUnderWay; }
// The match has lasted long enough that its end goes into the match log.
inline bool QualifiesForLog(const MatchState& s) { return s.phase >= MatchPhase::kLogged; }
// A relayed match long enough to be certain: peer-to-peer messages are not the player's match meanwhile.
inline bool RelayedMatchConfirmed(const MatchState& s) { return s.phase == MatchPhase::kConfirmed; }

// Starts a new match of the given mode at the capture time of the datagram that began it (or the tick
// that ended the last): every value back to its start. MatchTracker::StartNewMatch first reports the end
// of a match not yet ended, without a log line, and also forgets the request times.
void StartNewMatch(MatchState& s, int mode, timeval when);

// The player's pairing request to a relay server: the new match waits for the server's messages.
void BeginPairing(MatchState& s);

// A match message (or a latency response) shows the match is on: a match not yet under way is now.
void MessagesArrive(MatchState& s);

// A peer-to-peer match numbered far enough: its end goes into the log.
void LongEnoughToLog(MatchState& s);

// A relayed match whose groups changed often enough: certain, and logged at its end.
void ConfirmRelayedMatch(MatchState& s);

// The relay server of the match the session lost track of sends again: the same match goes on, its end
// still to come.
void ResumeRelayedMatch(MatchState& s);

// The match's end has been reported, logged or not: it is not reported again.
void MarkEndReported(MatchState& s);

// A relayed match fell silent before it was confirmed: no match any more, and no server either, so the
// server's next message starts a new one. The caller reports the cancellation.
void CancelRelayedMatch(MatchState& s);

// A session silent for long: the match is forgotten, but its server and mode stay, so that the server's
// next message resumes it.
void ForgetStaleMatch(MatchState& s);

}  // namespace vantor
