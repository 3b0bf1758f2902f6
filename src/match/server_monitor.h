// The per-second server monitor: probes the relay server and tells the tracker each result.
#pragma once

#include <stop_token>

#include "match/match_context.h"
#include "match/match_state.h"
#include "match/tracker_messages.h"

namespace vantor {

class MatchTracker;

// The monitor thread's body: a first pause, then one pass after another until stop is requested.
void RunServerMonitor(MatchTracker& tracker, const std::stop_token& stop);

// One pass of the monitor: the gate, or one probe of the server of the station whose turn it is (the view's) with everything that follows from it, including
// the rest of its second (cut short when stop is requested). Takes about one second.
void ProbeServerOnce(MatchTracker& tracker, const std::stop_token& stop = {});

// The probe's results taken into the match by its owner.
void TakeProbeResult(MatchState& s, MatchContext& c, const tell::ProbeFailed& failed);
void TakeProbeResult(MatchState& s, MatchContext& c, const tell::ProbeAnswered& answered);
void TakeProbeResult(MatchState& s, MatchContext& c, const tell::ProbeSecondOver& over);

}  // namespace vantor
