// The per-second server monitor: the probe on its own thread, its results in the match.
#include "match/server_monitor.h"

#include "match/match_progress.h"
#include "match/match_tracker.h"
#include "probe/probe_problems.h"
#include "records/record_sink.h"
#include "platform/clock.h"
#include "probe/latency_window.h"
#include "probe/tcp_probe.h"

namespace vantor {
namespace {

constexpr int kIdlePauseMs = 1000;

}  // namespace

void ProbeServerOnce(MatchTracker& tracker, const std::stop_token& stop) {
  const MatchView target = tracker.View();
  if (!target.probeServer) {
    platform::SleepUnlessStopped(kIdlePauseMs, stop);
    return;
  }
  // The probe takes up to a second; the match goes on meanwhile.
  ProbeProblems problems;
  const int latencyMs = ProbeLatencyMs(target.opponentAddress.Text().c_str(), target.probePort, &problems);
  for (int i = 0; i < problems.count; ++i) {
    ProbeProblem problem = problems.items[i];
    problem.station = target.probeStamp;
    tracker.Publish(problem);
  }
  const timeval when = platform::Now();
  // A failure and a full window move the probe to another port: the next pass waits until the tracker
  // has taken them, so that it reads the port they chose.
  if (IsFailedProbe(latencyMs)) {
    tracker.WaitUntilTaken(tracker.Tell(target.probeStation, tell::ProbeFailed{when}, stop), stop);
    return;  // the failed probe has taken its second already
  }
  tracker.Tell(target.probeStation, tell::ProbeAnswered{when, latencyMs}, stop);
  platform::SleepUnlessStopped(RestOfSecondMs(latencyMs), stop);
  tracker.WaitUntilTaken(tracker.Tell(target.probeStation, tell::ProbeSecondOver{}, stop), stop);
}

void RunServerMonitor(MatchTracker& tracker, const std::stop_token& stop) {
  if (!platform::SleepUnlessStopped(kIdlePauseMs, stop)) return;
  while (!stop.stop_requested()) ProbeServerOnce(tracker, stop);
}

void TakeProbeResult(MatchState& s, MatchContext& c, const tell::ProbeFailed& failed) {
  // Before the scan has finished it may still move the port, so a failure says nothing yet.
  if (!s.scanFinished) return;
  s.probePort = s.opponentPort;
  s.tally.AddFailedProbe();
  c.Publish(ProbeFailed{.when = failed.when});
}

void TakeProbeResult(MatchState& s, MatchContext& c, const tell::ProbeAnswered& answered) {
  const int latencyMs = answered.latencyMs;
  // The match may have ended during the probe: no announcement for a match that is over.
  if (s.currentLatencyMs == kLatencyUnknown && MatchBegun(s)) {
    s.currentLatencyMs = latencyMs;
    s.antennaBars = AntennaBars(latencyMs);
    c.Publish(ServerLatencyFirst{.when = answered.when, .latencyMs = latencyMs, .bars = s.antennaBars});
  }
  ++s.probesInWindow;
  s.probeSumMs += latencyMs;
  if (MatchBegun(s)) s.tally.AddLatency(latencyMs);
  c.Publish(ProbeSample{.when = answered.when, .latencyMs = latencyMs});
}

// Six probes make a window: its average goes into the histogram and may mark a fluctuation.
void TakeProbeResult(MatchState& s, MatchContext&, const tell::ProbeSecondOver&) {
  // A new match may have cleared the window while the probe slept.
  if (s.probesInWindow < static_cast<uint32_t>(kProbesPerWindow)) return;
  const int averageMs = WindowAverage(s.probeSumMs, static_cast<int>(s.probesInWindow));
  AddLatencyToHistogram(s, averageMs);
  if (LatencyMovedMarkedly(s.currentLatencyMs, averageMs)) s.latencyMoved = true;
  s.probeSumMs = 0;
  s.currentLatencyMs = averageMs;
  s.probesInWindow = 0;
  s.probePort = s.opponentPort;
}

}  // namespace vantor
