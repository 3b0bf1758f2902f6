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

}  // namespace

void SurveySpeedTest(RecordOutput& output, const StationStamp& station, timeval now) {
  const long quiet = SecondsApart(now, Survey().lastMessageTime.Get());
  if (quiet > kSpeedReportQuietSeconds && Survey().activitySinceReport) {
    SpeedReport report;
    if (TakeSpeedReportWhenDue(&report)) {
      report.station = station;
      output.Publish(report);
    }
    Survey().messagesSinceReport = 0;
  }
  if (quiet > kSpeedResetQuietSeconds && Survey().activitySinceReport) ClearSpeedActivity();
}

namespace {

MatchEnded EndLoggedMatch(MatchState& s, MatchContext& c, timeval now, bool monitorStopped) {
  MarkEndReported(s);
  MatchEnded end = MakeMatchEnd(s, now, true, UnloggedReason::kNone);
  end.monitorStopped = monitorStopped;
  StartFreshMatch(s, c, kModeNone, now);
  c.Publish(end);
  return end;
}

void CancelSilentRelayedMatch(MatchState& s, MatchContext& c, timeval now) {
  c.Publish(MatchCancelled{.when = now});
  ReportUnloggedEnd(s, c, UnloggedReason::kCancelledBeforeConfirmation);
  CancelRelayedMatch(s);
}

void ForgetStaleSession(MatchState& s, MatchContext& c) {
  ReportUnloggedEnd(s, c, s.mode == kModeRelayed ? UnloggedReason::kCancelledBeforeConfirmation
                                                      : UnloggedReason::kNeverReachedLoggingPoint);
  ForgetStaleMatch(s);
}

}  // namespace

void SupervisorTick(MatchState& s, MatchContext& c, timeval now) {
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
      EndLoggedMatch(s, c, now, false);
      return;
    }
    if (s.mode == kModeRelayed) CancelSilentRelayedMatch(s, c, now);
  }
  if (silence > kStaleSessionSeconds) ForgetStaleSession(s, c);
}

void EndMatchThatAwaitedAnswer(MatchState& s, MatchContext& c) {
  if (!s.endAwaitsAnswer) return;
  s.endAwaitsAnswer = false;
  if (QualifiesForLog(s)) EndLoggedMatch(s, c, s.silentSince, false);
}

std::optional<MatchEnded> EndOpenMatch(MatchState& s, MatchContext& c, timeval now, MonitorEnd why) {
  const bool stopped = why == MonitorEnd::kStopped;
  s.endAwaitsAnswer = false;
  if (QualifiesForLog(s)) return EndLoggedMatch(s, c, now, stopped);
  ReportUnloggedEnd(s, c, stopped ? UnloggedReason::kMonitorStopped : UnloggedReason::kCaptureEnded);
  return std::nullopt;
}

}  // namespace vantor
