// The once-a-second match supervisor: ends silent matches, writes the match log, reports speed tests.
#pragma once

#include <sys/time.h>

#include <stop_token>

namespace vantor {

// Seconds of silence after which a match has ended.
inline constexpr long kMatchEndSilenceSeconds = 5;
// Seconds of silence after which a session's recognition flags are cleared.
inline constexpr long kStaleSessionSeconds = 15;
// Seconds of speed-test quiet before the report, and before the samples are dropped unreported.
inline constexpr long kSpeedReportQuietSeconds = 20;
inline constexpr long kSpeedResetQuietSeconds = 30;

// One tick of the supervisor, everything decided against the one time now. A match end that waits for
// the player's answer gives way when stop is requested: the monitor's own end then ends that match.
void SupervisorTick(timeval now, const std::stop_token& stop);
void SupervisorTick(timeval now);

// Why the monitor ends with a match possibly still going.
enum class MonitorEnd {
  kCaptureStopped,  // the capture failed (the adapter went away) or the recording ran out
  kStopped,         // the player or the system stopped the monitor (Ctrl-C, SIGTERM, SIGHUP)
};

// Ends the match in progress at once, as its silence would: one that qualifies for the log is logged and
// its end printed. For a capture that has stopped for good; never at the same time as a tick. A logged
// end waits for the answer of a prompt that is open, unless the monitor was stopped: then the line goes
// out with what has been typed so far.
void EndMatchInProgress(timeval now, MonitorEnd why);

// The supervisor thread's body: a tick a second until stop is requested.
void RunSupervisor(const std::stop_token& stop);

}  // namespace vantor
