// The match supervisor: speed-test report and reset, end of a silent match, stale session reset.
#include "match/supervisor.h"

#include <cstdlib>

#include "match/match_end.h"
#include "match/match_progress.h"
#include "records/match_records.h"
#include "records/speed_records.h"
#include "records/record_sink.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor {
namespace {

// Whole seconds between two times, either way round: a clock stepping back counts as time passing.
long SecondsApart(timeval a, timeval b) { return std::labs(static_cast<long>(a.tv_sec - b.tv_sec)); }

void SurveySpeedTest(MatchTracker& tracker, timeval now) {
  const long quiet = SecondsApart(now, Survey().lastMessageTime.Get());
  if (quiet > kSpeedReportQuietSeconds && Survey().activitySinceReport) {
    SpeedReport report;
    if (TakeSpeedReportWhenDue(&report)) tracker.Publish(report);
    Survey().messagesSinceReport = 0;
  }
  if (quiet > kSpeedResetQuietSeconds && Survey().activitySinceReport) ClearSpeedActivity();
}

MatchEnded EndLoggedMatch(MatchTracker& tracker, timeval now, bool monitorStopped) {
  MatchState& s = tracker.State();
  MarkEndReported(s);
  MatchEnded end = MakeMatchEnd(s, now, true, UnloggedReason::kNone);
  end.monitorStopped = monitorStopped;
  tracker.StartNewMatch(kModeNone, now);
  tracker.Publish(end);
  return end;
}

void CancelSilentRelayedMatch(MatchTracker& tracker, timeval now) {
  tracker.Publish(MatchCancelled{now});
  ReportUnloggedEnd(tracker, UnloggedReason::kCancelledBeforeConfirmation);
  CancelRelayedMatch(tracker.State());
}

void ForgetStaleSession(MatchTracker& tracker) {
  MatchState& s = tracker.State();
  ReportUnloggedEnd(tracker, s.mode == kModeRelayed ? UnloggedReason::kCancelledBeforeConfirmation
                                                      : UnloggedReason::kNeverReachedLoggingPoint);
  ForgetStaleMatch(s);
}

}  // namespace

void SupervisorTick(MatchTracker& tracker, timeval now) {
  SurveySpeedTest(tracker, now);
  MatchState& s = tracker.State();
  // A port scan holds the match's traffic back; the match has not ended meanwhile.
  if (s.scanRunning) s.lastMatchMessageTime = now;
  const long silence = SecondsApart(now, s.lastMatchMessageTime);
  if (silence > kMatchEndSilenceSeconds && MessagesFlowing(s)) {
    if (QualifiesForLog(s)) {
      // The ID, score and bars the player is typing belong in this match's line.
      if (s.playerTyping) {
        if (!s.endAwaitsAnswer) s.silentSince = now;
        s.endAwaitsAnswer = true;
        return;
      }
      EndLoggedMatch(tracker, now, false);
      return;
    }
    if (s.mode == kModeRelayed) CancelSilentRelayedMatch(tracker, now);
  }
  if (silence > kStaleSessionSeconds) ForgetStaleSession(tracker);
}

void EndMatchThatAwaitedAnswer(MatchTracker& tracker) {
  MatchState& s = tracker.State();
  if (!s.endAwaitsAnswer) return;
  s.endAwaitsAnswer = false;
  if (QualifiesForLog(s)) EndLoggedMatch(tracker, s.silentSince, false);
}

std::optional<MatchEnded> EndOpenMatch(MatchTracker& tracker, timeval now, MonitorEnd why) {
  MatchState& s = tracker.State();
  const bool stopped = why == MonitorEnd::kStopped;
  s.endAwaitsAnswer = false;
  if (QualifiesForLog(s)) return EndLoggedMatch(tracker, now, stopped);
  ReportUnloggedEnd(tracker, stopped ? UnloggedReason::kMonitorStopped : UnloggedReason::kCaptureEnded);
  return std::nullopt;
}

}  // namespace vantor
