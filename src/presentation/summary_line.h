// The --summary line: after a match's "Match ends", its figures and a sparkline of its latency.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "match/match_tally.h"
#include "presentation/report_series.h"
#include "records/record_sink.h"

namespace vantor {

inline constexpr int kSparklineBlocks = 24;
// Latency samples kept for the sparkline; a longer match folds them, keeping each pair's highest.
inline constexpr size_t kSparklinePoints = 512;

// The latency as Unicode blocks (U+2581 to U+2588), at most width of them, oldest first. Each block stands
// for an equal share of the points and shows the highest latency among them, from the lowest block for the
// match's lowest latency to the full block for its highest (all lowest blocks when every sample was the
// same). Empty without points.
std::string Sparkline(const std::vector<SeriesPoint>& points, int width);

// "Match summary: 1:48, latency 38/40/45/61 ms (min/median/p95/max), jitter 1.5 ms, loss 2.0% (63/3148) ▁▂█▁"
// and a newline; in Chinese on a Chinese system, like the console lines above it.
std::string SummaryLine(const MatchSummary& summary, const std::vector<SeriesPoint>& latency, bool chinese = false);

// The presenter: installed right after the console's, it adds the line below each "Match ends".
class SummaryLinePresenter : public Presenter<SummaryLinePresenter> {
 public:
  explicit SummaryLinePresenter(bool chinese = false) : chinese_(chinese), latency_(kSparklinePoints) {}

  void Handle(const PeerLatency& record);
  void Handle(const PeerLatencySample& record);
  void Handle(const ProbeSample& record);
  void Handle(const MatchEnded& record);

  using Ignores = RecordTypes<MatchAnnounced, MatchBell, LatencyFluctuation, LossReport, RelayConfirming, RelayResumed,
                              MatchCancelled, PlayerAnswers, ServerLatencyFirst, ProbeFailed, ScanResult, ProbeProblem,
                              SpeedServerFound, SpeedReport, CaptureDrops, OutputFellBehind>;

 private:
  void Add(timeval when, int latencyMs);

  const bool chinese_;
  std::mutex lock_;  // records come from the capture and the server monitor at once
  BoundedSeries latency_;  // the match's samples since the previous match ended
};

}  // namespace vantor
