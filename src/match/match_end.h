// The end of a match as a record: logged or not, and why not.
#pragma once

#include <sys/time.h>

#include "records/match_records.h"
#include "match/match_context.h"
#include "match/match_state.h"

namespace vantor {

// True while the state holds a match that has begun and whose end has not been reported.
bool MatchOpen(const MatchState& state);

// The end record of the match at the given time, summary included.
MatchEnded MakeMatchEnd(const MatchState& state, timeval when, bool logged, UnloggedReason reason);

// Reports the open match as ended without a log line.
// A match that is not open is left alone.
void ReportUnloggedEnd(MatchState& state, MatchContext& c, UnloggedReason reason);

// Starts a new match of the given mode at the time when (see match_progress.h): the open match's end is
// reported first, without a log line, and the station's request times are forgotten.
void StartFreshMatch(MatchState& state, MatchContext& c, int mode, timeval when);

}  // namespace vantor
