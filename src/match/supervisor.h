// The once-a-second look at the match: ends silent matches, writes the match log, reports speed tests.
#pragma once

#include <sys/time.h>

#include <optional>

#include "match/match_context.h"
#include "match/match_state.h"
#include "match/match_tracker.h"

namespace vantor {

// Seconds of silence after which a match has ended.
inline constexpr long kMatchEndSilenceSeconds = 5;
// Seconds of silence after which a session's recognition flags are cleared.
inline constexpr long kStaleSessionSeconds = 15;
// Seconds of speed-test quiet before the report, and before the samples are dropped unreported.
inline constexpr long kSpeedReportQuietSeconds = 20;
inline constexpr long kSpeedResetQuietSeconds = 30;

// One tick, everything decided against the one time now. A match that falls silent while the player
// types an answer for its log line ends once the answer is in (EndMatchThatAwaitedAnswer), at this time.
void SupervisorTick(MatchState& s, MatchContext& c, timeval now);

// The speed test's part of the tick, once for the survey every station shares: its report once it has gone
// quiet, stamped with the station of its latest datagram.
void SurveySpeedTest(RecordOutput& output, const StationStamp& station, timeval now);

// The player finished typing: the match that fell silent meanwhile ends now, with the answer in its line.
void EndMatchThatAwaitedAnswer(MatchState& s, MatchContext& c);

// Ends the match in progress at once, as its silence would: one that qualifies for the log is logged and
// its end printed, with what the player has typed so far. Returns that logged end, if there was one.
std::optional<MatchEnded> EndOpenMatch(MatchState& s, MatchContext& c, timeval now, MonitorEnd why);

}  // namespace vantor
