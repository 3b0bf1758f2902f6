// The match supervisor: speed-test report and reset, end of a silent match, stale session reset.
#include "match/supervisor.h"

#include <cstdlib>
#include <mutex>

#include "match/match_end.h"
#include "match/match_progress.h"
#include "match/match_session.h"
#include "records/match_records.h"
#include "records/speed_records.h"
#include "records/record_sink.h"
#include "platform/clock.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor {
namespace {

constexpr int kTickMs = 1000;
// Short enough that the log follows the answer at once, long enough not to keep a core busy.
constexpr int kInputWaitStepMs = 50;

// Whole seconds between two times, either way round: a clock stepping back counts as time passing.
long SecondsApart(timeval a, timeval b) { return std::labs(static_cast<long>(a.tv_sec - b.tv_sec)); }

void SurveySpeedTest(timeval now) {
  const long quiet = SecondsApart(now, Survey().lastMessageTime.Get());
  if (quiet > kSpeedReportQuietSeconds && Survey().activitySinceReport) {
    SpeedReport report;
    if (TakeSpeedReportWhenDue(&report)) Publish(report);
    Survey().messagesSinceReport = 0;
  }
  if (quiet > kSpeedResetQuietSeconds && Survey().activitySinceReport) ClearSpeedActivity();
}

// False when stop was requested first.
bool WaitWhileUserTypes(const std::stop_token& stop) {
  while (Session().Read([](const MatchState& s) { return s.playerTyping; }))
    if (!platform::SleepUnlessStopped(kInputWaitStepMs, stop)) return false;
  return true;
}

void EndLoggedMatch(timeval now, bool monitorStopped, const std::stop_token& stop = {}) {
  // The ID, score and bars the user is typing belong in this match's line; a player who stops the
  // monitor is not asked to finish typing first, and the match is left for the monitor's end.
  if (!monitorStopped && !WaitWhileUserTypes(stop)) return;
  const MatchEnded ended = Session().Update([now, monitorStopped](MatchState& s) {
    MarkEndReported(s);
    MatchEnded end = MakeMatchEnd(s, now, true, UnloggedReason::kNone);
    end.monitorStopped = monitorStopped;
    StartNewMatch(s, kModeNone);
    return end;
  });
  Publish(ended);
}

void CancelSilentRelayedMatch(MatchState& s, timeval now) {
  Publish(MatchCancelled{now});
  ReportUnloggedEnd(s, UnloggedReason::kCancelledBeforeConfirmation);
  CancelRelayedMatch(s);
}

void ForgetStaleSession(MatchState& s) {
  ReportUnloggedEnd(s, s.mode == kModeRelayed ? UnloggedReason::kCancelledBeforeConfirmation
                                                      : UnloggedReason::kNeverReachedLoggingPoint);
  ForgetStaleMatch(s);
}

}  // namespace

void SupervisorTick(timeval now, const std::stop_token& stop) {
  const std::lock_guard<std::mutex> lock(Session().matchEndLock);
  SurveySpeedTest(now);
  const bool endLogged = Session().Update([now](MatchState& s) {
    // A port scan holds the match's traffic back; the match has not ended meanwhile.
    if (s.scanRunning) s.lastMatchMessageTime = now;
    const long silence = SecondsApart(now, s.lastMatchMessageTime);
    if (silence > kMatchEndSilenceSeconds && MessagesFlowing(s)) {
      // The logged end waits for the player's answer, outside the session.
      if (QualifiesForLog(s)) return true;
      if (s.mode == kModeRelayed) CancelSilentRelayedMatch(s, now);
    }
    if (silence > kStaleSessionSeconds) ForgetStaleSession(s);
    return false;
  });
  if (endLogged) EndLoggedMatch(now, false, stop);
}

void SupervisorTick(timeval now) { SupervisorTick(now, std::stop_token{}); }

void EndMatchInProgress(timeval now, MonitorEnd why) {
  const bool stopped = why == MonitorEnd::kStopped;
  const std::lock_guard<std::mutex> lock(Session().matchEndLock);
  const bool endLogged = Session().Update([stopped](MatchState& s) {
    if (QualifiesForLog(s)) return true;
    ReportUnloggedEnd(s, stopped ? UnloggedReason::kMonitorStopped : UnloggedReason::kCaptureEnded);
    return false;
  });
  if (endLogged) EndLoggedMatch(now, stopped);
}

void RunSupervisor(const std::stop_token& stop) {
  do SupervisorTick(platform::Now(), stop);
  while (platform::SleepUnlessStopped(kTickMs, stop));
}

}  // namespace vantor
