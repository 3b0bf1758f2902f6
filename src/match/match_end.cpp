// Builds and reports match ends.
#include "match/match_end.h"

#include <algorithm>
#include <iterator>

#include "records/match_records.h"
#include "match/match_progress.h"

namespace vantor {
namespace {

// A field of the match as the record holds it: the same room, so the text is the same to the byte.
template <class T, size_t N>
void CopyField(T (&to)[N], const T (&from)[N]) {
  std::copy(std::begin(from), std::end(from), std::begin(to));
}

}  // namespace

bool MatchOpen(const MatchState& state) {
  return MatchBegun(state) && !state.endReported;
}

MatchEnded MakeMatchEnd(const MatchState& state, timeval when, bool logged, UnloggedReason reason) {
  MatchEnded ended;
  ended.when = when;
  ended.mode = state.mode;
  SetText(ended.opponent, state.opponentAddress.Text().c_str());
  ended.opponentPort = state.opponentPort;
  ended.announcement = state.announcement;
  CopyField(ended.opponentName, state.opponentName);
  ended.opponentRating = state.opponentRating;
  ended.goals = state.goalsScored;
  ended.conceded = state.goalsConceded;
  ended.bars = state.antennaBars;
  ended.latencyMs = state.currentLatencyMs;
  ended.matchesOnServer = state.matchesOnServer;
  CopyField(ended.latencyHistogram, state.latencyHistogram);
  ended.logged = logged;
  ended.reason = logged ? UnloggedReason::kNone : reason;
  ended.monitorStopped = reason == UnloggedReason::kMonitorStopped;
  MatchTally tally = state.tally;
  tally.Seen(state.lastMatchMessageTime);
  ended.summary = Summarise(tally);
  return ended;
}

void ReportUnloggedEnd(MatchState& state, MatchContext& c, UnloggedReason reason) {
  if (!MatchOpen(state)) return;
  MarkEndReported(state);
  c.Publish(MakeMatchEnd(state, state.lastMatchMessageTime, false, reason));
}

void StartFreshMatch(MatchState& state, MatchContext& c, int mode, timeval when) {
  ReportUnloggedEnd(state, c, UnloggedReason::kReplacedByNewMatch);
  StartNewMatch(state, mode, when);
  c.ForgetRequests();
}

}  // namespace vantor
