// The once-a-second match supervisor: ends silent matches, writes the match log, reports speed tests.
#pragma once

#include <sys/time.h>

namespace vantor {

// Seconds of silence after which a match has ended.
inline constexpr long kMatchEndSilenceSeconds = 5;
// Seconds of silence after which a session's recognition flags are cleared.
inline constexpr long kStaleSessionSeconds = 15;
// Seconds of speed-test quiet before the report, and before the samples are dropped unreported.
inline constexpr long kSpeedReportQuietSeconds = 20;
inline constexpr long kSpeedResetQuietSeconds = 30;

// One tick of the supervisor, everything decided against the one time now.
void SupervisorTick(timeval now);

// Ends the match in progress at once, as its silence would: one that qualifies for the log is logged and
// its end printed. For a capture that has stopped for good; never at the same time as a tick.
void EndMatchInProgress(timeval now);

// Supervisor thread body; never returns.
void* threadtimer(void* arg);

}  // namespace vantor
