// Reading and setting the match session from tests, each read and each change one whole locked step.
#pragma once

#include <cstddef>

#include "match/match_end.h"
#include "match/match_progress.h"
#include "match/match_session.h"

namespace vantor {

// The session as it is now.
inline MatchState Snap() { return Session().Snapshot(); }
// The session's match as its end record would carry it now, logged.
inline MatchEnded SnapEnd() { return MakeMatchEnd(Snap(), {}, true, UnloggedReason::kNone); }

// Sets one value of the session.
template <class Field, class Value>
void SetState(Field MatchState::*field, const Value& value) {
  Session().Update([&](MatchState& s) { s.*field = value; });
}

// Sets one text of the session (cut to fit).
template <size_t N>
void SetState(char (MatchState::*field)[N], const char* text) {
  Session().Update([&](MatchState& s) { SetText(s.*field, text); });
}

// StartNewMatch as a thread other than the capture thread would call it: holding the session.
inline void NewMatch(int mode) {
  Session().Update([mode](MatchState& s) { StartNewMatch(s, mode); });
}

// One latency sample into the session's histogram.
inline void AddToHistogram(int ms) {
  Session().Update([ms](MatchState& s) { AddLatencyToHistogram(s, ms); });
}

}  // namespace vantor
