// The per-second server monitor.
#include "probe/server_monitor.h"

#include <cstdio>

#include "console/colors.h"
#include "console/console_helpers.h"
#include "console/console_out.h"
#include "match/match_session.h"
#include "platform/clock.h"
#include "probe/latency_window.h"
#include "probe/tcp_probe.h"

namespace vantor {

pthread_t g_nThreadDetectPort{};

namespace {

constexpr int kIdlePauseMs = 1000;
constexpr int kPrintedBuckets = 10;

bool MatchUnderWay() { return g_bMatchStart != 0 || g_bPairStart != 0; }

void AnnounceFirstLatency(int latencyMs) {
  g_PrevLatence = latencyMs;
  g_OppSignal = AntennaBars(latencyMs);
  console::Print("\n\tLatency to the server: %s%-3dms%s, Antenna estimated: %d bar", console::kYellowOnBlack,
                 latencyMs, console::kReset, AntennaBars(latencyMs));
}

void CloseWindow(int averageMs) {
  AddLatencyToHistogram(averageMs);
  if (LatencyMovedMarkedly(g_PrevLatence, averageMs)) g_bNetworkFluctuation = 1;
  g_nPingSum = 0;
  g_PrevLatence = averageMs;
  g_nPingCount = 0;
  g_nOpenPort = g_nServerPort.load();
}

}  // namespace

void DetectPortOnce() {
  if (!MatchUnderWay() || g_ServerInfoPrinted == 0) {
    platform::SleepMs(kIdlePauseMs);
    return;
  }
  if (g_bScanServer == 0) g_nOpenPort = g_nServerPort.load();

  // A copy: the probe takes up to a second and no lock is held meanwhile.
  char server[kOppIPSize];
  g_OppIP.CopyTo(server, sizeof server);
  const int latencyMs = PortDelayAsync(server, g_nOpenPort);

  if (IsFailedProbe(latencyMs)) {
    // Before the scan has finished it may still move the port, so a failure says nothing yet.
    if (g_PortScanFinished != 0) {
      console::Write(console::Stream::Out, console::kFailedProbeMark);
      g_nOpenPort = g_nServerPort.load();
    }
    return;  // the failed probe has taken its second already
  }

  // The match may have ended during the probe: no announcement for a match that is over.
  if (g_PrevLatence == -1 && MatchUnderWay()) AnnounceFirstLatency(latencyMs);
  g_nPingCount.fetch_add(1);
  g_nPingSum.fetch_add(latencyMs);
  printcolordot(latencyMs);
  platform::SleepMs(RestOfSecondMs(latencyMs));

  // A new match may have cleared the window while this thread slept.
  const int count = g_nPingCount;
  if (count < kProbesPerWindow) return;
  CloseWindow(WindowAverage(g_nPingSum, count));
}

void RunServerMonitor(const std::atomic<bool>& keepRunning) {
  platform::SleepMs(kIdlePauseMs);
  while (keepRunning.load()) DetectPortOnce();
}

void* threadDetectPort(void*) {
  static const std::atomic<bool> forever{true};
  RunServerMonitor(forever);
  return nullptr;
}

void PrintServerStatus() {
  char line[256];
  int used = std::snprintf(line, sizeof line,
                           "\nServer quality statiscs(<50ms, 50~100, 100~150, 150~200, 200~250, 250~300, >300):  ");
  for (int i = 0; i < kPrintedBuckets && used > 0 && used < static_cast<int>(sizeof line); ++i)
    used += std::snprintf(line + used, sizeof line - used, "%d ", g_ServerStatus[i].load());
  console::Write(console::Stream::Out, line);
}

}  // namespace vantor
