// Builds and reports match ends.
#include "match/match_end.h"

#include "match/match_records.h"
#include "records/record_sink.h"

namespace vantor {

bool MatchOpen(const MatchState& state) {
  return (state.bMatchStart != 0 || state.bPairStart != 0) && state.bEndReported == 0;
}

MatchEnded MakeMatchEnd(const MatchState& state, timeval when, bool logged, UnloggedReason reason) {
  MatchEnded ended;
  ended.when = when;
  ended.match = state;
  ended.logged = logged;
  ended.reason = logged ? UnloggedReason::kNone : reason;
  ended.monitorStopped = reason == UnloggedReason::kMonitorStopped;
  MatchTally tally = state.tally;
  tally.Seen(state.curTV);
  ended.summary = Summarise(tally);
  return ended;
}

void ReportUnloggedEnd(MatchState& state, UnloggedReason reason) {
  if (!MatchOpen(state)) return;
  state.bEndReported = 1;
  Publish(MakeMatchEnd(state, state.curTV, false, reason));
}

}  // namespace vantor
