// The per-second server monitor.
#include "match/server_monitor.h"

#include "match/match_progress.h"
#include "match/match_session.h"
#include "probe/probe_problems.h"
#include "records/record_sink.h"
#include "platform/clock.h"
#include "probe/latency_window.h"
#include "probe/tcp_probe.h"

namespace vantor {
namespace {

constexpr int kIdlePauseMs = 1000;

// The server to probe and on which port; none while no relayed match is announced.
struct ProbeTarget {
  bool probe = false;
  char server[kOppIPSize] = "";
  int port = 0;
};

ProbeTarget TakeTarget() {
  return Session().Update([](MatchState& s) {
    ProbeTarget target;
    if (!MatchBegun(s) || !s.probeServer) return target;
    if (!Session().settings.scanServers) s.probePort = s.opponentPort;
    target.probe = true;
    SetText(target.server, s.opponentAddress);
    target.port = s.probePort;
    return target;
  });
}

void TakeFailure(const timeval& when) {
  // Before the scan has finished it may still move the port, so a failure says nothing yet.
  const bool counts = Session().Update([](MatchState& s) {
    if (!s.scanFinished) return false;
    s.probePort = s.opponentPort;
    s.tally.AddFailedProbe();
    return true;
  });
  if (counts) Publish(ProbeFailed{when});
}

void TakeSample(const timeval& when, int latencyMs) {
  ServerLatencyFirst first;
  first.when = when;
  const bool announce = Session().Update([&](MatchState& s) {
    // The match may have ended during the probe: no announcement for a match that is over.
    const bool firstLatency = s.currentLatencyMs == kLatencyUnknown && MatchBegun(s);
    if (firstLatency) {
      s.currentLatencyMs = latencyMs;
      s.antennaBars = AntennaBars(latencyMs);
      first.latencyMs = latencyMs;
      first.bars = s.antennaBars;
    }
    ++s.probesInWindow;
    s.probeSumMs += latencyMs;
    if (MatchBegun(s)) s.tally.AddLatency(latencyMs);
    return firstLatency;
  });
  if (announce) Publish(first);
  Publish(ProbeSample{when, latencyMs});
}

// Six probes make a window: its average goes into the histogram and may mark a fluctuation.
void CloseWindowWhenFull() {
  Session().Update([](MatchState& s) {
    // A new match may have cleared the window while this thread slept.
    if (s.probesInWindow < static_cast<uint32_t>(kProbesPerWindow)) return;
    const int averageMs = WindowAverage(s.probeSumMs, static_cast<int>(s.probesInWindow));
    AddLatencyToHistogram(s, averageMs);
    if (LatencyMovedMarkedly(s.currentLatencyMs, averageMs)) s.latencyMoved = true;
    s.probeSumMs = 0;
    s.currentLatencyMs = averageMs;
    s.probesInWindow = 0;
    s.probePort = s.opponentPort;
  });
}

}  // namespace

void ProbeServerOnce(const std::stop_token& stop) {
  const ProbeTarget target = TakeTarget();
  if (!target.probe) {
    platform::SleepUnlessStopped(kIdlePauseMs, stop);
    return;
  }
  // No lock is held during the probe: it takes up to a second.
  ProbeProblems problems;
  const int latencyMs = ProbeLatencyMs(target.server, target.port, &problems);
  for (int i = 0; i < problems.count; ++i) Publish(problems.items[i]);
  const timeval when = platform::Now();
  if (IsFailedProbe(latencyMs)) {
    TakeFailure(when);
    return;  // the failed probe has taken its second already
  }
  TakeSample(when, latencyMs);
  platform::SleepUnlessStopped(RestOfSecondMs(latencyMs), stop);
  CloseWindowWhenFull();
}

void RunServerMonitor(const std::stop_token& stop) {
  if (!platform::SleepUnlessStopped(kIdlePauseMs, stop)) return;
  while (!stop.stop_requested()) ProbeServerOnce(stop);
}

}  // namespace vantor
