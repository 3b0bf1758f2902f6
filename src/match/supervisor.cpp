// The match supervisor: speed-test report and reset, end of a silent match, stale session reset.
#include "match/supervisor.h"

#include <cstdlib>
#include <mutex>

#include "console/console_helpers.h"
#include "console/console_out.h"
#include "match/match_log.h"
#include "match/match_session.h"
#include "platform/clock.h"
#include "probe/server_monitor.h"
#include "speedtest/speed_report.h"
#include "speedtest/speed_servers.h"

namespace vantor {
namespace {

constexpr int kTickMs = 1000;
// Short enough that the log follows the answer at once, long enough not to keep a core busy.
constexpr int kInputWaitStepMs = 50;

// A match ends once: on the supervisor's tick or when the capture stops, never both at the same time.
std::mutex g_matchEndLock;

// Whole seconds between two times, either way round: a clock stepping back counts as time passing.
long SecondsApart(timeval a, timeval b) { return std::labs(static_cast<long>(a.tv_sec - b.tv_sec)); }

void SurveySpeedTest(timeval now) {
  const long quiet = SecondsApart(now, g_tvLastSpeedTest.Get());
  if (quiet > kSpeedReportQuietSeconds && g_bNewSpeedTest) {
    printSpeedServer();
    g_nSpeedTestMsgNum = 0;
  }
  if (quiet > kSpeedResetQuietSeconds && g_bNewSpeedTest) InitSpeedServer();
}

void WaitWhileUserTypes() {
  while (g_bInputMode) platform::SleepMs(kInputWaitStepMs);
}

void EndLoggedMatch(timeval now) {
  // The ID, score and bars the user is typing belong in this match's line.
  WaitWhileUserTypes();
  char local[kTimeTextSize];
  AppendMatchLog(TimeString(local, now, kLocalDateTime));
  char utc[kTimeTextSize];
  TimeString(utc, now, kUtcDateTime);
  PrintServerStatus();
  console::Print("\nUTC:%s\tMatch ends\n", utc);
  MatchInit(kModeNone);
}

void CancelRelayedMatch(timeval now) {
  char clock[kTimeTextSize];
  console::Print("\n%s\t5 seconds without receiving UDP message. Match is canceled or changed to TCP",
                 TimeString(clock, now, kLocalClock));
  g_bMatchStart = 0;
  g_bPairStart = 0;
  g_prevIDgroup = 0;
  g_nRoundStartID = -1;
  g_bDefinatilyInPSPGame = 0;
  g_nServerPort = 0;
}

void ForgetStaleSession() {
  g_bMatchStart = 0;
  g_bPairStart = 0;
  g_prevIDgroup = 0;
  g_nRoundStartID = -1;
}

}  // namespace

void SupervisorTick(timeval now) {
  const std::lock_guard<std::mutex> lock(g_matchEndLock);
  SurveySpeedTest(now);
  // A port scan holds the match's traffic back; the match has not ended meanwhile.
  if (bScanInProgress) g_curTV.Set(now);
  const long silence = SecondsApart(now, g_curTV.Get());
  if (silence > kMatchEndSilenceSeconds && g_bMatchStart) {
    if (g_bLogged)
      EndLoggedMatch(now);
    else if (g_nMatchMode == kModeRelayed)
      CancelRelayedMatch(now);
  }
  if (silence > kStaleSessionSeconds) ForgetStaleSession();
}

void EndMatchInProgress(timeval now) {
  const std::lock_guard<std::mutex> lock(g_matchEndLock);
  if (g_bMatchStart && g_bLogged) EndLoggedMatch(now);
}

void* threadtimer(void*) {
  for (;;) {
    SupervisorTick(platform::Now());
    platform::SleepMs(kTickMs);
  }
  return nullptr;
}

}  // namespace vantor
